/*
 * Checks how key names typed as text become key chords: single ones such as Shift+Tab, lists of
 * them, and the table of known names. Expected keys are mostly given as HID usages, so a parsed
 * chord is followed through g_vkToUsage to what the device would get. Each _data slot fills rows,
 * and Qt runs the slot of the same name once per row. Bad input is judged by its error text as
 * well as by the return value.
 */
#include "console/keynames.h"
#include "console/vktousage.h"

#include <QtTest>

#include <set>

class TstKeyNames : public QObject
{
    Q_OBJECT

private slots:
    void chords_data();
    void chords();
    void badNames_data();
    void badNames();
    void everyNameReachesTheDevice();
    void list();
};

void TstKeyNames::chords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("modifiers");
    QTest::addColumn<int>("usage"); // what the device gets for the key

    QTest::newRow("Down") << "Down" << QList<int>{} << 0x51;
    QTest::newRow("Return") << "Return" << QList<int>{} << 0x28;
    QTest::newRow("Enter is Return") << "Enter" << QList<int>{} << 0x28;
    QTest::newRow("Escape") << "Escape" << QList<int>{} << 0x29;
    QTest::newRow("F1") << "F1" << QList<int>{} << 0x3A;
    QTest::newRow("F12") << "F12" << QList<int>{} << 0x45;
    QTest::newRow("letter a") << "a" << QList<int>{} << 0x04;
    // Letter usages run from 0x04, so Z is 0x04 + 25 = 0x1D. The capital adds no Shift to the
    // modifiers.
    QTest::newRow("capital letter names the same key") << "Z" << QList<int>{} << 0x1D;
    QTest::newRow("digit 0") << "0" << QList<int>{} << 0x27;
    QTest::newRow("keypad 0") << "Keypad0" << QList<int>{} << 0x62;
    QTest::newRow("any letter case") << "pageDOWN" << QList<int>{} << 0x4E;
    QTest::newRow("Shift+Tab") << "Shift+Tab" << QList<int>{Vk::SHIFT} << 0x2B;
    QTest::newRow("two modifiers, in order") << "ctrl+shift+F5" << QList<int>{Vk::CONTROL, Vk::SHIFT} << 0x3E;
    // With no plus after it, Shift is the chord's key itself and the modifier list stays empty.
    QTest::newRow("a modifier alone") << "Shift" << QList<int>{} << 0xE1;
}

void TstKeyNames::chords()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, modifiers);
    QFETCH(int, usage);
    CKeyChord chord;
    std::string strError;
    QVERIFY2(ParseKeyChord(text.toStdString(), chord, strError), strError.c_str());
    // The comparison depends on order: ctrl+shift+F5 must give CONTROL first, then SHIFT.
    QCOMPARE(QList<int>(chord.vecModifiers.begin(), chord.vecModifiers.end()), modifiers);
    QCOMPARE(int(g_vkToUsage[static_cast<size_t>(chord.nVk)]), usage);
}

void TstKeyNames::badNames_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error"); // a part of the message

    QTest::newRow("unknown") << "Dwon"
                             << "unknown key name \"Dwon\"";
    // The quotes matter: a message quoting the whole chord, "Shift+Foo", would not contain "Foo"
    // in quotes.
    QTest::newRow("unknown after a modifier") << "Shift+Foo"
                                              << "\"Foo\"";
    QTest::newRow("empty") << ""
                           << "empty key name";
    QTest::newRow("trailing plus") << "Shift+"
                                   << "empty key name";
    QTest::newRow("a key is no modifier") << "a+Down"
                                          << "only Shift, Ctrl and Win";
    QTest::newRow("Alt reaches no device") << "Alt+F4"
                                           << "unknown key name \"Alt\"";
}

void TstKeyNames::badNames()
{
    QFETCH(QString, text);
    QFETCH(QString, error);
    CKeyChord chord;
    std::string strError;
    QVERIFY(!ParseKeyChord(text.toStdString(), chord, strError));
    QVERIFY2(QString::fromStdString(strError).contains(error), strError.c_str());
}

void TstKeyNames::everyNameReachesTheDevice()
{
    // A name that builds an empty report would press nothing, silently.
    std::set<std::string> seen;
    for (const CKeyName &key : KeyNameTable()) {
        QVERIFY2(g_vkToUsage[static_cast<size_t>(key.nVk)] != 0, key.pszName);
        // Lower-casing first makes two names that differ only in case count as duplicates, since
        // the parser ignores case.
        QVERIFY2(seen.insert(QString::fromLatin1(key.pszName).toLower().toStdString()).second, key.pszName);
    }
}

void TstKeyNames::list()
{
    std::vector<CKeyChord> vecChords;
    std::string strError;
    // Runs of blanks and tabs separate names, and blanks at either end add no entry. The repeated
    // Down stays as two chords.
    QVERIFY(ParseKeyList("  Down\tDown  Shift+Tab Return ", vecChords, strError));
    QCOMPARE(vecChords.size(), size_t(4));
    QCOMPARE(vecChords[0].nVk, Vk::DOWN);
    QCOMPARE(vecChords[2].vecModifiers, std::vector<int>{Vk::SHIFT});
    QCOMPARE(vecChords[3].nVk, Vk::RETURN);

    // The vector still holds four chords here, so this also checks that old contents are dropped.
    // Empty text is a valid list, though not a valid chord.
    QVERIFY(ParseKeyList("", vecChords, strError));
    QVERIFY(vecChords.empty());

    QVERIFY(!ParseKeyList("Down Dwon Return", vecChords, strError));
    QVERIFY2(QString::fromStdString(strError).contains("\"Dwon\""), strError.c_str());
}

QTEST_APPLESS_MAIN(TstKeyNames)
#include "tst_keynames.moc"
