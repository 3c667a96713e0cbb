// Key reports: decoding, and what the menu and the screen do with them.

#include "pcside_fixture.h"

#include <QtTest>

#include <algorithm>

using Usages = std::vector<uint8_t>;
using Reports = std::vector<Usages>; // the usage slots of each report in turn
// These declarations let addColumn and QFETCH carry the types in the test tables.
Q_DECLARE_METATYPE(Usages)
Q_DECLARE_METATYPE(Reports)
Q_DECLARE_METATYPE(std::string)

namespace {

// Builds a report line: QZK, the modifier byte, a zero byte and six usage slots, all in upper-case
// hex. A lone 0x51 gives "QZK0000510000000000"; missing slots become 00 and usages beyond the
// sixth are dropped.
std::string ReportLine(const Usages &usages, uint8_t nModifiers = 0)
{
    char sz[8];
    std::snprintf(sz, sizeof sz, "%02X00", nModifiers);
    std::string str = std::string("QZK") + sz;
    for (size_t i = 0; i < 6; ++i) {
        std::snprintf(sz, sizeof sz, "%02X", i < usages.size() ? usages[i] : 0);
        str += sz;
    }
    return str;
}

// The device lines that follow a report, answered, until the device is done with it.
std::vector<std::string> SendReport(CPcSide &pc, const CDeviceSim &sim, const Usages &usages)
{
    // The result starts with the device's own answer to the report, so a report without effect
    // gives just "A".
    pc.WriteLine(ReportLine(usages));
    return pc.AnswerUntilIdle(sim);
}

} // namespace

// Goes from the parts to the whole: the line parser, the decoder and the menu model are tested by
// themselves, then a running device, and last the model together with the screen writer.
class TstDevsimKeys : public QObject
{
    Q_OBJECT

private slots:
    void parseReport_data();
    void parseReport();
    void decode_data();
    void decode();
    void menu_data();
    void menu();
    void downMovesOnceAndRedraws();
    void editingDrawsAndRemovesSecondHighlight();
};

void TstDevsimKeys::parseReport_data()
{
    QTest::addColumn<std::string>("line");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<Usages>("bytes");
    QTest::newRow("Down") << std::string("QZK0000510000000000") << true << Usages{0, 0, 0x51, 0, 0, 0, 0, 0};
    QTest::newRow("all bytes") << std::string("QZK0102030405060708") << true
                               << Usages{1, 2, 3, 4, 5, 6, 7, 8};
    QTest::newRow("FF") << std::string("QZKFFFFFFFFFFFFFFFF") << true << Usages(8, 0xFF);
    // The parser is strict: only upper-case hex digits, exactly sixteen of them, right after QZK.
    QTest::newRow("lower case") << std::string("QZK00005a0000000000") << false << Usages{};
    QTest::newRow("short") << std::string("QZK000051000000000") << false << Usages{};
    QTest::newRow("long") << std::string("QZK000051000000000000") << false << Usages{};
    QTest::newRow("blank") << std::string("QZK00 0510000000000") << false << Usages{};
    QTest::newRow("other letter") << std::string("QZJ0000510000000000") << false << Usages{};
}

void TstDevsimKeys::parseReport()
{
    QFETCH(std::string, line);
    QFETCH(bool, ok);
    QFETCH(Usages, bytes);
    // The buffer is filled with a pattern so that a partly written result would show when a line
    // is refused.
    uint8_t report[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    QCOMPARE(ParseKeyboardReport(line, report), ok ? 1 : 0);
    if (ok)
        QCOMPARE(Usages(report, report + 8), bytes);
    else
        QCOMPARE(Usages(report, report + 8), Usages(8, 0xEE)); // untouched on failure
}

void TstDevsimKeys::decode_data()
{
    QTest::addColumn<Reports>("reports");
    QTest::addColumn<Reports>("presses"); // new usages per report
    QTest::newRow("press") << Reports{{0x51}} << Reports{{0x51}};
    // A press is a usage that the report before did not hold, so repeating the same report gives
    // nothing new.
    QTest::newRow("held") << Reports{{0x51}, {0x51}, {0x51}} << Reports{{0x51}, {}, {}};
    QTest::newRow("released, pressed again") << Reports{{0x51}, {}, {0x51}} << Reports{{0x51}, {}, {0x51}};
    // The comparison goes by usage and not by slot: 0x51 moving from the first to the second slot
    // is no new press.
    QTest::newRow("held key moves to another slot")
        << Reports{{0x51}, {0x04, 0x51}} << Reports{{0x51}, {0x04}};
    QTest::newRow("six usages") << Reports{{0x51, 0x04, 0x05, 0x06, 0x07, 0x08}}
                                << Reports{{0x51, 0x04, 0x05, 0x06, 0x07, 0x08}};
    QTest::newRow("six, one replaced")
        << Reports{{0x51, 0x04, 0x05, 0x06, 0x07, 0x08}, {0x52, 0x04, 0x05, 0x06, 0x07, 0x08}}
        << Reports{{0x51, 0x04, 0x05, 0x06, 0x07, 0x08}, {0x52}};
    // A report full of ones does not count as a release. The decoder keeps what was held before
    // it, so 0x51 in the next report is still the old press.
    QTest::newRow("roll-over keeps the keys")
        << Reports{{0x51}, {1, 1, 1, 1, 1, 1}, {0x51}} << Reports{{0x51}, {}, {}};
    QTest::newRow("same usage twice") << Reports{{0x51, 0x51}} << Reports{{0x51}};
}

void TstDevsimKeys::decode()
{
    QFETCH(Reports, reports);
    QFETCH(Reports, presses);
    // One decoder sees all reports of a row, as its memory of the last one is what is being
    // tested.
    CKeyDecoder decoder;
    for (size_t i = 0; i < reports.size(); ++i) {
        uint8_t report[8] = {0x02, 0}; // a modifier changes nothing
        // Usages start at byte 2, after the modifier and the zero byte. Slots not copied stay
        // zero, and a row may hold six usages at most.
        std::copy(reports[i].begin(), reports[i].end(), report + 2);
        QCOMPARE(decoder.Feed(report), presses[i]);
    }
}

void TstDevsimKeys::menu_data()
{
    QTest::addColumn<Usages>("keys");
    QTest::addColumn<int>("menu");
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("result"); // of the last key
    QTest::addColumn<std::string>("brightness");
    QTest::addColumn<std::string>("input");
    const Usages down6(6, USAGE_DOWN);
    auto plus = [](Usages keys, std::initializer_list<uint8_t> more) {
        keys.insert(keys.end(), more);
        return keys;
    };
    QTest::newRow("Up at the top") << Usages{USAGE_UP} << MENU_MAIN << 0 << KEY_IGNORED << std::string("70")
                                   << std::string("HDMI 1");
    // Six steps down reach the last item, index 6; the seventh is ignored and does not wrap to the
    // top.
    QTest::newRow("Down past the end") << plus(down6, {USAGE_DOWN}) << MENU_MAIN << 6 << KEY_IGNORED
                                       << std::string("70") << std::string("HDMI 1");
    // Each Right adds 5, so two of them take 70 to 80 without entering the edit mode first.
    QTest::newRow("Right raises") << Usages{USAGE_RIGHT, USAGE_RIGHT} << MENU_MAIN << 0 << KEY_CHANGED
                                  << std::string("80") << std::string("HDMI 1");
    // The sixth Right reaches 100, as 70 + 6 * 5 = 100, and the seventh is ignored.
    QTest::newRow("Right stops at 100") << Usages(7, USAGE_RIGHT) << MENU_MAIN << 0 << KEY_IGNORED
                                        << std::string("100") << std::string("HDMI 1");
    // Two steps left bring the value to 60, and Escape puts back the 70 from before the edit.
    QTest::newRow("edit, Escape restores")
        << Usages{USAGE_RETURN, USAGE_LEFT, USAGE_LEFT, USAGE_ESCAPE} << MENU_MAIN << 0 << KEY_CHANGED
        << std::string("70") << std::string("HDMI 1");
    QTest::newRow("edit, Return keeps") << Usages{USAGE_RETURN, USAGE_LEFT, USAGE_RETURN} << MENU_MAIN << 0
                                        << KEY_CHANGED << std::string("65") << std::string("HDMI 1");
    QTest::newRow("no moving while editing") << Usages{USAGE_RETURN, USAGE_DOWN} << MENU_MAIN << 0
                                             << KEY_IGNORED << std::string("70") << std::string("HDMI 1");
    // The menu opens with the current input selected: HDMI 1 is entry 2.
    QTest::newRow("into input source")
        << Usages{USAGE_DOWN, USAGE_DOWN, USAGE_DOWN, USAGE_DOWN, USAGE_RETURN} << MENU_INPUT << 2
        << KEY_CHANGED << std::string("70") << std::string("HDMI 1");
    // Up goes from entry 2 to DVI, and Return chooses it without leaving the menu; the Escape
    // after it is what leads back to the main menu, where item 4 is still selected.
    QTest::newRow("choose an input, back")
        << Usages{USAGE_DOWN,   USAGE_DOWN, USAGE_DOWN,   USAGE_DOWN,
                  USAGE_RETURN, USAGE_UP,   USAGE_RETURN, USAGE_ESCAPE}
        << MENU_MAIN << 4 << KEY_CHANGED << std::string("70") << std::string("DVI");
    // From entry 2 three steps down reach the Back item, which leaves the input unchanged.
    QTest::newRow("Back item") << plus(Usages(4, USAGE_DOWN),
                                       {USAGE_RETURN, USAGE_DOWN, USAGE_DOWN, USAGE_DOWN, USAGE_RETURN})
                               << MENU_MAIN << 4 << KEY_CHANGED << std::string("70") << std::string("HDMI 1");
    QTest::newRow("information") << plus(Usages(5, USAGE_DOWN), {USAGE_RETURN}) << MENU_INFO << 0
                                 << KEY_CHANGED << std::string("70") << std::string("HDMI 1");
    QTest::newRow("Escape at the top")
        << Usages{USAGE_ESCAPE} << MENU_MAIN << 0 << KEY_EXIT << std::string("70") << std::string("HDMI 1");
    QTest::newRow("Return on Exit") << plus(down6, {USAGE_RETURN}) << MENU_MAIN << 6 << KEY_EXIT
                                    << std::string("70") << std::string("HDMI 1");
}

void TstDevsimKeys::menu()
{
    QFETCH(Usages, keys);
    QFETCH(int, menu);
    QFETCH(int, selected);
    QFETCH(int, result);
    QFETCH(std::string, brightness);
    QFETCH(std::string, input);
    // The smallest grid: the list has no room to spare and must still behave.
    for (auto [nRows, nCols] : {std::pair{16, 40}, std::pair{8, 20}}) {
        CDeviceModel model(nRows, nCols);
        model.Start(0);
        int nResult = -1;
        // Each key overwrites the result, so only that of the last one is compared.
        for (uint8_t nUsage : keys)
            nResult = model.OnKey(nUsage);
        QCOMPARE(nResult, result);
        QCOMPARE(model.Menu(), menu);
        QCOMPARE(model.Selected(), selected);
        QCOMPARE(model.ValueText(ITEM_BRIGHTNESS), brightness);
        QCOMPARE(model.ValueText(ITEM_INPUT_SOURCE), input);
        CScreen screen = model.Render();
        // The model fills one row less than the grid has.
        QCOMPARE(static_cast<int>(screen.m_vecRows.size()), nRows - 1);
        // The selection has to lie inside the window at both grid sizes, also when the list does
        // not fit and has to scroll.
        QVERIFY(screen.m_select.m_nRow >= screen.m_window.m_nRow &&
                screen.m_select.m_nRow < screen.m_window.m_nRow + screen.m_window.m_nHeight);
        for (const std::string &str : screen.m_vecRows)
            QVERIFY(static_cast<int>(str.size()) <= nCols);
    }
}

void TstDevsimKeys::downMovesOnceAndRedraws()
{
    CPcSide pc;
    auto pSim = StartDevice(CDeviceOptions(), pc);
    QVERIFY(pSim);
    QCOMPARE(pc.Handshake(), std::string("AQZR1640"));
    // The first screen is read and answered in full, so that its lines do not mix with those
    // caused by the reports below.
    std::vector<std::string> vecFirst = pc.ReadScreen();
    auto itSelect = std::find_if(vecFirst.begin(), vecFirst.end(),
                                 [](const std::string &str) { return str.starts_with("QZA"); });
    QVERIFY(itSelect != vecFirst.end());
    // The row is the two digits after QZA; everything from index 5 on stays the same when the
    // selection moves.
    const int nFirstRow = std::stoi(itSelect->substr(3, 2));

    // Only the selection moves (the hint stays the same for Contrast): A one row down, then S.
    char szSelect[16];
    // If the first selection line starts with QZA03, this one starts with QZA04 and has the same
    // tail.
    std::snprintf(szSelect, sizeof szSelect, "QZA%02d%s", nFirstRow + 1, itSelect->substr(5).c_str());
    QCOMPARE(SendReport(pc, *pSim, {USAGE_DOWN}), (std::vector<std::string>{"A", szSelect, "QZS"}));
    QCOMPARE(pSim->SelectedIndex(), 1);

    // Held: the same report again is answered and does nothing.
    QCOMPARE(SendReport(pc, *pSim, {USAGE_DOWN}), std::vector<std::string>{"A"});
    QCOMPARE(pSim->SelectedIndex(), 1);

    // Six usages, Down among unknown keys, after a release: one step.
    QCOMPARE(SendReport(pc, *pSim, {}), std::vector<std::string>{"A"});
    // The empty report before this one released Down, so here it counts as a new press although it
    // sits in the third slot.
    std::vector<std::string> vecSix = SendReport(pc, *pSim, {0x04, 0x05, USAGE_DOWN, 0x06, 0x07, 0x08});
    QCOMPARE(pSim->SelectedIndex(), 2);
    QVERIFY(vecSix.size() >= 3 && vecSix.back() == "QZS");
    QCOMPARE(pSim->Stats().m_nMisses, 0L);
}

void TstDevsimKeys::editingDrawsAndRemovesSecondHighlight()
{
    // Uses the model and the writer without a device or a pty, so the order of the lines can be
    // checked without any timing.
    CDeviceModel model(16, 40);
    model.Start(0);
    CScreenWriter writer;
    // The full screen gives the writer its starting state; each later Update returns only what
    // differs from the last one.
    writer.Full(model.Render());
    model.OnKey(USAGE_RETURN);
    std::vector<std::string> vecEdit = writer.Update(model.Render());
    auto itSecond = std::find_if(vecEdit.begin(), vecEdit.end(),
                                 [](const std::string &str) { return str.starts_with("QZB"); });
    QVERIFY(itSecond != vecEdit.end());
    // A QZB line ending in 00 stands for removal, so the one sent on entering the edit must not
    // end that way.
    QVERIFY(!itSecond->ends_with("00"));
    QCOMPARE(vecEdit.back(), std::string("QZS"));

    // Ending the edit: the PC paints a removed B in normal colours, inside the window
    // area, so the window and then the selection must be drawn again, in this order.
    model.OnKey(USAGE_RETURN);
    std::vector<std::string> vecDone = writer.Update(model.Render());
    std::vector<std::string> vecHighlights;
    for (const std::string &str : vecDone) {
        // Shortens each highlight line to its command, with a 0 added for a removal, so that the
        // comparison below checks kind and order but not positions.
        if (str.starts_with("QZB") || str.starts_with("QZW") || str.starts_with("QZA"))
            vecHighlights.push_back(str.substr(0, 3) + (str.ends_with("00") ? "0" : ""));
    }
    QCOMPARE(vecHighlights, (std::vector<std::string>{"QZB0", "QZW", "QZA"}));
    QVERIFY(writer.Update(model.Render()).empty()); // nothing changed, nothing sent
}

QTEST_GUILESS_MAIN(TstDevsimKeys)
#include "tst_devsimkeys.moc"
