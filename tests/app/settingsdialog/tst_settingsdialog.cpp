/*
 * Drives the settings dialog with simulated clicks, keys and focus changes and checks what comes
 * back to the values behind it. CFixture holds those values, gives the dialog a CSettingsTarget
 * whose callbacks reach them, and catches message boxes in a list instead of showing them. Tests
 * set the stored values and replace callbacks first, then call Open(), work on the pages and end
 * with OK or Cancel before comparing. Device lists and device states arrive later from a scanner
 * thread, so checks on them poll with the QTRY_ macros. Some tests build a CSettingsTarget of
 * their own instead, to leave callbacks out or to change a path between two dialogs.
 */
#include "app/settingsdialog/propsheetsettings.h"
#include "app/widgets/messagebox.h"
#include "platform/serialdevice.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Compared with the box's whole text, so a changed wording in the dialog fails here. Both ends of
// the range are valid: ok_data accepts 8 and 30 and refuses 7 and 31.
const QString RANGE = QStringLiteral("Please enter an integer between 8 and 30.");
// Expected for text that does not read as an integer, the empty edit included. A number too large
// for an int is still expected to give RANGE, as in the row "huge then down".
const QString NUMBER = QStringLiteral("Please enter an integer.");

// The main window's values as the dialog sees them, and the message boxes it showed.
struct CFixture
{
    // These values stand before target because members are initialised in the order of their
    // declaration and target is built from them. OK writes the new values back here, which is what
    // the tests compare.
    int nLetterSize = 18;
    int bLogAddInfos = 1;
    int bLogOnScreen = 0;
    int nPortIndex = 0;
    // Counts the writes, because the index alone cannot tell a write of the same port from no
    // write at all: after OK on an unchanged port one call is expected, after Cancel none.
    int nSetPortCalls = 0;
    // Texts in the order the boxes came up. Tests compare the whole list, so a second complaint
    // about the same value fails just as a missing one does.
    QStringList messages;
    // The port callbacks capture this, so they hold only as long as the fixture stays where it was
    // constructed. Tests replace or add further callbacks on this object before Open().
    CSettingsTarget target{nLetterSize,
                           bLogAddInfos,
                           bLogOnScreen,
                           [this] { return nPortIndex; },
                           [this](int n) {
                               nPortIndex = n;
                               ++nSetPortCalls;
                           },
                           [](int nPort) {
                               // Port numbers count from 1 here while nPortIndex counts from 0:
                               // index 3 is shown as Com4, arrives as port 4 and gives /dev/ttyS3.
                               // Port 1 gets the one path that the next callback reports as
                               // present.
                               return nPort == 1 ? std::string("/dev/ttyUSB0")
                                                 : "/dev/ttyS" + std::to_string(nPort - 1);
                           },
                           [](const std::string &strPath) { return strPath == "/dev/ttyUSB0"; }};
    // Declared last and therefore destroyed first, while the target and the values it refers to
    // still exist.
    std::unique_ptr<CPropSheetSettings> pSheet;

    CFixture()
    {
        // Answers Ok at once, so a complaint does not stop the test in a box that waits for a
        // click.
        SetMessageBoxHook([this](const CMessageBoxRequest &req) {
            messages << QString::fromStdString(req.strText);
            return DialogResult::Ok;
        });
        // The host's own console is no concern of these tests.
        target.m_fnIsSystemConsole = [](const std::string &) { return false; };
    }
    // The hook captures this. Left in place, it would make a message box of a later test write
    // into the list of a fixture that is gone.
    ~CFixture() { SetMessageBoxHook({}); }

    // Builds the dialog from the target and shows it. A second call in the same test replaces the
    // first dialog with a new one on the same target, as deviceChoice does to try Cancel after OK.
    CPropSheetSettings &Open()
    {
        pSheet = std::make_unique<CPropSheetSettings>(target);
        pSheet->show();
        // Key clicks and the checks on QApplication::focusWidget() need an active window. If it
        // does not become active there is only a warning, and the comparisons that follow decide
        // the test.
        pSheet->activateWindow();
        if (!QTest::qWaitForWindowActive(pSheet.get()))
            qWarning("settings dialog not active");
        return *pSheet;
    }
    CPageSetDlg &Page() { return pSheet->m_pageSet; }
    // Replaces the edit's content by selecting it before the keys are sent. An empty string sends
    // no key and so leaves the old text in place; ok() clears the edit itself for that case.
    void Type(const QString &strText)
    {
        Page().m_editLetterSize.setFocus();
        Page().m_editLetterSize.selectAll();
        QTest::keyClicks(&Page().m_editLetterSize, strText);
    }
    QString Edit() { return Page().m_editLetterSize.text(); }
    // A check box answers clicks on its box and text only, not on the empty rest.
    static void Tick(QCheckBox &box)
    {
        QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(6, box.height() / 2));
    }
    // A page switch lays the page out later; clicks need its final geometry.
    void ShowLogPage()
    {
        pSheet->TabWidget()->setCurrentIndex(1);
        QApplication::processEvents();
    }
    void ClickOk() { QTest::mouseClick(pSheet->ButtonBox()->button(QDialogButtonBox::Ok), Qt::LeftButton); }
    void ClickCancel()
    {
        QTest::mouseClick(pSheet->ButtonBox()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    }
};

} // namespace

// Slots ending in _data fill the table for the test of the same name, which Qt Test then runs once
// per row. Both must stay private slots, since that is how Qt Test finds them.
class TstSettingsDialog : public QObject
{
    Q_OBJECT
private slots:
    void opensOnConfiguration();
    void spin_data();
    void spin();
    void leavingTheEditValidates();
    void ok_data();
    void ok();
    void logPageUntouchedWhenNeverShown();
    void logPage_data();
    void logPage();
    void logPageTabOrder();
    void tabChangeRefusedForBadValue();
    void pageKeysFromEveryControl_data();
    void pageKeysFromEveryControl();
    void pageKeyRefusedForBadValue();
    void port_data();
    void port();
    void deviceShownBesideList();
    void devicePathIsPlainText();
    void longDevicePathIsElided();
    void stateOfWhatIsNoSerialLine();
    void unstorableDeviceIsRefused_data();
    void unstorableDeviceIsRefused();
    void deviceChoice_data();
    void deviceChoice();
    void systemConsoleIsNamed();
    void slowListerDoesNotStallDialog();
    void linePage_data();
    void linePage();
    void linePageReconnect();
    void cancelChangesNothing_data();
    void cancelChangesNothing();
};

void TstSettingsDialog::opensOnConfiguration()
{
    // The values set here differ from the fixture's defaults of 0 and 18, so a dialog that ignored
    // them would be noticed. Index 2 has to appear as Com3.
    CFixture f;
    f.nPortIndex = 2;
    f.nLetterSize = 21;
    CPropSheetSettings &sheet = f.Open();
    QCOMPARE(sheet.windowTitle(), QStringLiteral("Settings"));
    QCOMPARE(sheet.TabWidget()->count(), 3);
    QCOMPARE(sheet.TabWidget()->tabText(0), QStringLiteral("Configuration"));
    QCOMPARE(sheet.TabWidget()->tabText(1), QStringLiteral("Log parameter"));
    QCOMPARE(sheet.TabWidget()->tabText(2), QStringLiteral("Line"));
    QCOMPARE(sheet.TabWidget()->currentIndex(), 0);
    // Ten entries are the regular list. A stored port outside it gets an entry of its own and
    // makes eleven, as port_data shows.
    QCOMPARE(f.Page().m_comboPort.count(), 10);
    QCOMPARE(f.Page().m_comboPort.itemText(0), QStringLiteral("Com1"));
    QCOMPARE(f.Page().m_comboPort.itemText(9), QStringLiteral("Com10"));
    QCOMPARE(f.Page().m_comboPort.currentText(), QStringLiteral("Com3"));
    QCOMPARE(f.Edit(), QStringLiteral("21"));
    QVERIFY(f.messages.isEmpty());

    // The focus starts in the letter-size edit, its text selected: typing replaces it.
    QCOMPARE(QApplication::focusWidget(), &f.Page().m_editLetterSize);
    // Sent to the focused widget without selecting anything first, unlike Type(). Had the text not
    // been selected already, the digits would join the 21 instead of replacing it.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("12"));
    QCOMPARE(f.Edit(), QStringLiteral("12"));
}

// A negative delta raises the size and a positive one lowers it: 18 with -5 gives 23. The result
// is held within 8 to 30, so 25 with -20 would be 45 and ends at 30.
void TstSettingsDialog::spin_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("typed"); // empty: leave the edit as opened
    QTest::addColumn<int>("delta");     // -1 / +1: click up / down; others: an accelerated step
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("message");

    QTest::newRow("up at 30") << 30 << "" << -1 << "30"
                              << "";
    QTest::newRow("down at 8") << 8 << "" << +1 << "8"
                               << "";
    QTest::newRow("up at 18") << 18 << "" << -1 << "19"
                              << "";
    QTest::newRow("down at 18") << 18 << "" << +1 << "17"
                                << "";
    QTest::newRow("accelerated up") << 18 << "" << -5 << "23"
                                    << "";
    QTest::newRow("accelerated past 30") << 25 << "" << -20 << "30"
                                         << "";
    // The step starts from the text in the edit and not from the stored size: 12 goes to 13, where
    // 18 would have gone to 19.
    QTest::newRow("typed value counts") << 18 << "12" << -1 << "13"
                                        << "";
    // For a number outside the range the step comes first and the limit after it. 45 down is 44,
    // which is held at 30; limiting first would give 29. In the same way 7 up gives 8 and not 9.
    QTest::newRow("45 then up") << 18 << "45" << -1 << "30" << RANGE;
    QTest::newRow("45 then down") << 18 << "45" << +1 << "30" << RANGE;
    QTest::newRow("7 then up") << 18 << "7" << -1 << "8" << RANGE;
    // Text without a number gives nothing to step from, so the stored size is used: 21 down gives
    // 20. At a stored 8 the lower limit then keeps it at 8.
    QTest::newRow("abc then down") << 21 << "abc" << +1 << "20" << NUMBER;
    QTest::newRow("abc then down at 8") << 8 << "abc" << +1 << "8" << NUMBER;
    // A negative number draws the range message, yet the step goes on from the stored 21 to 22
    // rather than from -5, which would have ended at the lower limit 8.
    QTest::newRow("negative then up") << 21 << "-5" << -1 << "22" << RANGE;
    // This value does not fit a 32-bit int. It must still count as a number above the range, with
    // the range message and 30 as the result, and not as unreadable text.
    QTest::newRow("huge then down") << 21 << "99999999999" << +1 << "30" << RANGE;
}

void TstSettingsDialog::spin()
{
    QFETCH(int, stored);
    QFETCH(QString, typed);
    QFETCH(int, delta);
    QFETCH(QString, after);
    QFETCH(QString, message);
    CFixture f;
    f.nLetterSize = stored;
    f.Open();
    if (!typed.isEmpty())
        f.Type(typed);

    CUpDownCtrl &spin = f.Page().m_spinLetterSize;
    // Single steps go through the real arrow buttons, so the click also takes the focus path out
    // of the edit. Larger steps cannot come from one click and are sent as the signal itself.
    if (delta == -1)
        QTest::mouseClick(spin.UpButton(), Qt::LeftButton);
    else if (delta == +1)
        QTest::mouseClick(spin.DownButton(), Qt::LeftButton);
    else
        emit spin.deltaPos(delta);

    QCOMPARE(f.Edit(), after);
    // One message at most: moving the focus to the arrows is not a second complaint.
    QCOMPARE(f.messages, message.isEmpty() ? QStringList() : QStringList{message});
    // After a complaint the focus is back in the edit although an arrow was clicked, so the user
    // can correct the value right away.
    if (!message.isEmpty())
        QCOMPARE(QApplication::focusWidget(), &f.Page().m_editLetterSize);
    QCOMPARE(f.nLetterSize, stored); // nothing reaches the target before OK
}

// Goes through three ways of leaving the edit in turn: Tab with a bad value, Tab with a good one,
// and a click into the port list with a bad one.
void TstSettingsDialog::leavingTheEditValidates()
{
    CFixture f;
    f.Open();
    f.Type("45");
    QTest::keyClick(&f.Page().m_editLetterSize, Qt::Key_Tab);
    // Polls instead of comparing at once, which leaves room for a complaint raised only after the
    // key event has been handled.
    QTRY_COMPARE(f.messages, QStringList{RANGE});
    QCOMPARE(QApplication::focusWidget(), &f.Page().m_editLetterSize);
    // The refused text stays and is selected, so the next keys replace it.
    QCOMPARE(f.Page().m_editLetterSize.selectedText(), QStringLiteral("45"));

    // Emptied so that the next stage counts only its own messages.
    f.messages.clear();
    f.Type("20");
    QTest::keyClick(&f.Page().m_editLetterSize, Qt::Key_Tab);
    // Gives a delayed complaint the chance to arrive. Without this the check for an empty list
    // could pass before the message had come up.
    QApplication::processEvents();
    QVERIFY(f.messages.isEmpty());
    // Tab goes from the edit straight to the port list; the arrows between them are no stop.
    QCOMPARE(QApplication::focusWidget(), &f.Page().m_comboPort);

    // A click into the list with a bad value: one message, and the list stays shut.
    f.messages.clear();
    f.Type("abc");
    QTest::mouseClick(&f.Page().m_comboPort, Qt::LeftButton);
    QTRY_COMPARE(f.messages, QStringList{NUMBER});
    QVERIFY(!f.Page().m_comboPort.view()->isVisible());
    QCOMPARE(QApplication::focusWidget(), &f.Page().m_editLetterSize);
    QCOMPARE(f.Page().m_editLetterSize.selectedText(), QStringLiteral("abc"));
}

// Refused rows expect 18 in the last column, the fixture's default, because a refused OK must
// leave the stored size alone.
void TstSettingsDialog::ok_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("stored");

    QTest::newRow("7") << "7" << false << RANGE << 18;
    QTest::newRow("31") << "31" << false << RANGE << 18;
    QTest::newRow("abc") << "abc" << false << NUMBER << 18;
    QTest::newRow("empty") << "" << false << NUMBER << 18;
    QTest::newRow("8") << "8" << true << "" << 8;
    QTest::newRow("30") << "30" << true << "" << 30;
    // Blanks around the number are ignored, so this is stored as plain 25.
    QTest::newRow("blanks around 25") << " 25 " << true << "" << 25;
}

void TstSettingsDialog::ok()
{
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    QFETCH(QString, message);
    QFETCH(int, stored);
    CFixture f;
    CPropSheetSettings &sheet = f.Open();
    f.Type(typed);
    // Type() sends no keys for an empty string and would leave the 18 in the edit, which OK would
    // accept.
    if (typed.isEmpty())
        f.Page().m_editLetterSize.clear();
    f.ClickOk();

    QCOMPARE(sheet.isVisible(), !accepted);
    // QDialog::Rejected is 0 and is also the result of a dialog that has not been closed yet. The
    // visibility check above is what tells a refused OK from a cancelled dialog.
    QCOMPARE(sheet.result(), accepted ? int(QDialog::Accepted) : int(QDialog::Rejected));
    QCOMPARE(f.messages, message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(f.nLetterSize, stored);
    // An accepted OK writes the port once even though it was not changed; a refused one must not
    // write a part of the values.
    QCOMPARE(f.nSetPortCalls, accepted ? 1 : 0);
    if (!accepted) {
        QCOMPARE(sheet.TabWidget()->currentIndex(), 0);
        QCOMPARE(QApplication::focusWidget(), &f.Page().m_editLetterSize);
    }
}

// A page writes its values at OK only if it has been shown. 5 and 7 serve as markers: a check box
// could give back only 0 or 1, so finding them unchanged proves that the log page wrote nothing.
void TstSettingsDialog::logPageUntouchedWhenNeverShown()
{
    CFixture f;
    f.bLogAddInfos = 5;
    f.bLogOnScreen = 7;
    f.Open();
    f.ClickOk();
    QVERIFY(!f.pSheet->isVisible());
    QCOMPARE(f.bLogAddInfos, 5);
    QCOMPARE(f.bLogOnScreen, 7);
}

// Any value other than 0 counts as ticked, and OK stores a tick as 1. A stored 5 that nobody
// touches therefore becomes 1 once the page has been shown, and -3 becomes 0 when its tick is
// taken away.
void TstSettingsDialog::logPage_data()
{
    QTest::addColumn<int>("addInfos");
    QTest::addColumn<int>("onScreen");
    QTest::addColumn<bool>("toggleAddInfos");
    QTest::addColumn<bool>("toggleOnScreen");
    QTest::addColumn<int>("addInfosAfter");
    QTest::addColumn<int>("onScreenAfter");

    QTest::newRow("odd values kept as ticks") << 5 << 0 << false << false << 1 << 0;
    QTest::newRow("both on") << 0 << 0 << true << true << 1 << 1;
    QTest::newRow("both off") << 1 << -3 << true << true << 0 << 0;
    QTest::newRow("one switched") << 1 << 1 << false << true << 1 << 0;
}

void TstSettingsDialog::logPage()
{
    QFETCH(int, addInfos);
    QFETCH(int, onScreen);
    QFETCH(bool, toggleAddInfos);
    QFETCH(bool, toggleOnScreen);
    CFixture f;
    f.bLogAddInfos = addInfos;
    f.bLogOnScreen = onScreen;
    CPropSheetSettings &sheet = f.Open();
    f.ShowLogPage();
    QCOMPARE(sheet.m_pageLog.m_checkLogAddInfos.isChecked(), addInfos != 0);
    QCOMPARE(sheet.m_pageLog.m_checkLogOnScreen.isChecked(), onScreen != 0);
    if (toggleAddInfos)
        CFixture::Tick(sheet.m_pageLog.m_checkLogAddInfos);
    if (toggleOnScreen)
        CFixture::Tick(sheet.m_pageLog.m_checkLogOnScreen);
    f.ClickOk();

    QVERIFY(!sheet.isVisible());
    // QTEST compares with the named column of the current row, so the two expected values need no
    // QFETCH of their own.
    QTEST(f.bLogAddInfos, "addInfosAfter");
    QTEST(f.bLogOnScreen, "onScreenAfter");
    QCOMPARE(f.nLetterSize, 18); // page 0 was shown too and stores its value
    QCOMPARE(f.nSetPortCalls, 1);
}

void TstSettingsDialog::logPageTabOrder()
{
    CFixture f;
    CPropSheetSettings &sheet = f.Open();
    // The page has to be in front, since a control on a hidden page cannot take the focus.
    f.ShowLogPage();
    CPageConfigLog &page = sheet.m_pageLog;
    page.m_checkLogAddInfos.setFocus();
    QTest::keyClick(&page.m_checkLogAddInfos, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), &page.m_checkLogOnScreen);
}

void TstSettingsDialog::pageKeysFromEveryControl_data()
{
    // Keys and modifiers travel as int and are cast back in the test. The step is the page offset
    // expected from the key: 1 forward, -1 back.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("step");
    QTest::newRow("Ctrl+Tab") << int(Qt::Key_Tab) << int(Qt::ControlModifier) << 1;
    // Shift+Tab can reach a widget as Key_Tab with Shift or as Key_Backtab, depending on the
    // platform. This row and the next cover both forms.
    QTest::newRow("Ctrl+Shift+Tab") << int(Qt::Key_Tab) << int(Qt::ControlModifier | Qt::ShiftModifier) << -1;
    QTest::newRow("Ctrl+Shift+Backtab")
        << int(Qt::Key_Backtab) << int(Qt::ControlModifier | Qt::ShiftModifier) << -1;
    QTest::newRow("Ctrl+PageDown") << int(Qt::Key_PageDown) << int(Qt::ControlModifier) << 1;
    QTest::newRow("Ctrl+PageUp") << int(Qt::Key_PageUp) << int(Qt::ControlModifier) << -1;
}

void TstSettingsDialog::pageKeysFromEveryControl()
{
    // A page key changes the page from whichever control has the focus, the buttons and
    // the lists included, and never the choice of the control it was pressed in.
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, step);
    CFixture f;
    CPropSheetSettings &sheet = f.Open();
    QTabWidget *pTabs = sheet.TabWidget();
    const int nPages = pTabs->count();
    // Each control's choice, by control (the order of children changes with the page).
    const auto choices = [&sheet] {
        // Keyed by the widget's address, so two snapshots compare equal only when every control
        // found holds the same choice.
        QMap<const QObject *, QString> map;
        for (const QComboBox *p : sheet.findChildren<QComboBox *>())
            map[p] = p->currentText();
        // This also finds the line edits inside editable combo boxes, so text typed into a device
        // or rate list is part of the snapshot.
        for (const QLineEdit *p : sheet.findChildren<QLineEdit *>())
            map[p] = p->text();
        for (const QCheckBox *p : sheet.findChildren<QCheckBox *>())
            map[p] = QString::number(p->checkState());
        return map;
    };
    // Every page filled first: a page fills its controls when it is first shown.
    for (int nPage = nPages - 1; nPage >= 0; --nPage)
        pTabs->setCurrentIndex(nPage);
    for (int nPage = 0; nPage < nPages; ++nPage) {
        pTabs->setCurrentIndex(nPage);
        // Lets the page switch settle before the controls are picked by their visibility.
        QApplication::processEvents();
        QList<QWidget *> controls;
        // The buttons sit outside the tab pages, so the search through the page below does not
        // find them.
        for (QPushButton *p : sheet.ButtonBox()->findChildren<QPushButton *>())
            controls << p;
        for (QWidget *p : pTabs->widget(nPage)->findChildren<QWidget *>())
            if (p->isVisible() && (p->focusPolicy() & Qt::TabFocus))
                controls << p;
        // Guards the test itself: with few or no controls found, the loop below would pass without
        // having tried the keys. The log page has two check boxes, which with OK and Cancel makes
        // four.
        QVERIFY(controls.size() >= 4);
        const auto before = choices();
        for (QWidget *pControl : controls) {
            // The key pressed in the previous round has moved to another page, so the page under
            // test is brought back before its control gets the focus.
            pTabs->setCurrentIndex(nPage);
            pControl->setFocus(Qt::TabFocusReason);
            QTest::keyClick(pControl, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
            // Names the page, the control's class and its object name, since a failure inside the
            // loop would otherwise not say which control it was.
            const QString strWhere =
                QStringLiteral("page %1, %2 \"%3\"")
                    .arg(nPage)
                    .arg(QString::fromLatin1(pControl->metaObject()->className()), pControl->objectName());
            // Wraps at both ends. Adding nPages keeps the left side of % from going negative: from
            // page 0 with step -1 and 3 pages, (0 - 1 + 3) % 3 is 2, while -1 % 3 would be -1.
            QVERIFY2(pTabs->currentIndex() == (nPage + step + nPages) % nPages, qPrintable(strWhere));
            QVERIFY2(choices() == before, qPrintable(strWhere));
        }
    }
    QVERIFY(f.messages.isEmpty());
}

void TstSettingsDialog::pageKeyRefusedForBadValue()
{
    // A page key leaves the page as a click on a tab does: a bad value keeps it in front.
    CFixture f;
    CPropSheetSettings &sheet = f.Open();
    f.Type("45");
    QTest::keyClick(&f.Page().m_editLetterSize, Qt::Key_PageDown, Qt::ControlModifier);
    QCOMPARE(f.messages, QStringList{RANGE});
    QCOMPARE(sheet.TabWidget()->currentIndex(), 0);
    // The same key with a good value does change the page, which shows that the refusal above came
    // from the value and not from the key.
    f.Type("20");
    QTest::keyClick(&f.Page().m_editLetterSize, Qt::Key_PageDown, Qt::ControlModifier);
    QCOMPARE(sheet.TabWidget()->currentIndex(), 1);
    // The focus went with the page.
    QVERIFY(sheet.TabWidget()->currentWidget()->isAncestorOf(QApplication::focusWidget()));
}

void TstSettingsDialog::tabChangeRefusedForBadValue()
{
    CFixture f;
    // A marker, as in logPageUntouchedWhenNeverShown: if the log page had been shown, OK would
    // turn the 5 into 1.
    f.bLogAddInfos = 5;
    CPropSheetSettings &sheet = f.Open();
    f.Type("45");
    // The switch is made by the program and not by a click or a key, and is refused all the same.
    sheet.TabWidget()->setCurrentIndex(1);
    QCOMPARE(f.messages, QStringList{RANGE});
    QCOMPARE(sheet.TabWidget()->currentIndex(), 0);
    // The refused page switch did not bring up the log page, so OK leaves its value.
    f.Type("20");
    f.ClickOk();
    QVERIFY(!sheet.isVisible());
    QCOMPARE(f.nLetterSize, 20);
    QCOMPARE(f.bLogAddInfos, 5);
}

// Stored indexes count from 0, so 9 is Com10. An index outside 0 to 9 gets an eleventh entry of
// its own, 11 as Com12 and -1 as Com0, so that opening the dialog and pressing OK does not change
// it.
void TstSettingsDialog::port_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("choose"); // list position to pick, -1: leave as opened
    QTest::addColumn<int>("entries");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("after");

    QTest::newRow("Com10") << 0 << 9 << 10 << "Com10" << 9;
    QTest::newRow("Com1") << 6 << 0 << 10 << "Com1" << 0;
    QTest::newRow("unchanged") << 4 << -1 << 10 << "Com5" << 4;
    QTest::newRow("stored 12 kept") << 11 << -1 << 11 << "Com12" << 11;
    // The extra entry stays in the list after another port is chosen, hence still 11 entries; the
    // choice itself is stored as usual.
    QTest::newRow("stored 12, Com2 chosen") << 11 << 1 << 11 << "Com2" << 1;
    // The two -1 mean different things here: the first is a stored index, shown as Com0, the
    // second tells the test to leave the list alone.
    QTest::newRow("stored 0 kept") << -1 << -1 << 11 << "Com0" << -1;
}

void TstSettingsDialog::port()
{
    QFETCH(int, stored);
    QFETCH(int, choose);
    QFETCH(int, entries);
    QFETCH(QString, shown);
    QFETCH(int, after);
    CFixture f;
    f.nPortIndex = stored;
    f.Open();
    QCOMPARE(f.Page().m_comboPort.count(), entries);
    if (choose >= 0)
        f.Page().m_comboPort.setCurrentIndex(choose);
    QCOMPARE(f.Page().m_comboPort.currentText(), shown);
    f.ClickOk();
    QCOMPARE(f.nPortIndex, after);
    // The port is written once in every row, also where it stays the same.
    QCOMPARE(f.nSetPortCalls, 1);
}

void TstSettingsDialog::deviceShownBesideList()
{
    CFixture f;
    f.Open();
    // The state after the dash arrives later than the path, so this polls. FullText() is compared
    // because the text drawn in the label may be cut to fit.
    QTRY_COMPARE(f.Page().m_labelDevice.FullText(), QStringLiteral("/dev/ttyUSB0 - present"));
    f.Page().m_comboPort.setCurrentIndex(3);
    QTRY_COMPARE(f.Page().m_labelDevice.FullText(), QStringLiteral("/dev/ttyS3 - not present"));
    QCOMPARE(f.Page().m_comboPort.currentText(), QStringLiteral("Com4"));

    // Without a resolver there is nothing to show.
    int nSize = 18, bAdd = 1, bScreen = 0;
    // Built without the callback that turns a port into a path, the one the fixture's target has.
    CSettingsTarget bare(
        nSize, bAdd, bScreen, [] { return 0; }, [](int) {});
    CPropSheetSettings sheet(bare);
    // A child of a window that is not shown is never visible, so without this call the check below
    // would pass for any label.
    sheet.show();
    QVERIFY(!sheet.m_pageSet.m_labelDevice.isVisible());
}

void TstSettingsDialog::devicePathIsPlainText()
{
    // A path from the settings file is shown as written, whatever markup it holds.
    int nSize = 18, bAdd = 1, bScreen = 0;
    // Holds tags, an entity and a link, all of which rich text would hide or change. QLabel
    // guesses the format by default, so the test also checks that it is fixed to plain text.
    const std::string strPath = "/dev/<b>tty</b><i>S</i>&amp;<a href=\"x\">0</a>";
    CSettingsTarget target(
        nSize, bAdd, bScreen, [] { return 0; }, [](int) {}, [&](int) { return strPath; },
        [](const std::string &) { return true; });
    CPropSheetSettings sheet(target);
    sheet.show();
    const CElidedLabel &label = sheet.m_pageSet.m_labelDevice;
    QVERIFY2(label.FullText().startsWith(QString::fromStdString(strPath)), qPrintable(label.FullText()));
    QCOMPARE(label.textFormat(), Qt::PlainText);
}

void TstSettingsDialog::longDevicePathIsElided()
{
    // The state line under the device list stays one line, cut in the middle: the start of
    // the path and the device's state stay visible, and the dialog does not grow with the
    // path. (Also run at QT_SCALE_FACTOR=2.)
    int nSize = 18, bAdd = 0, bScreen = 0;
    // The path callback captures this string by reference. Assigning to it later gives the second
    // dialog a longer path through the same target.
    std::string strPath = "/dev/ttyUSB0";
    CSettingsTarget target(
        nSize, bAdd, bScreen, [] { return 0; }, [](int) {}, [&](int) { return strPath; },
        [](const std::string &) { return true; });
    int nShortWidth = 0;
    {
        // The first dialog lives only in this block, so it is gone before the path changes. Its
        // width is the measure for the second one.
        CPropSheetSettings sheet(target);
        sheet.show();
        // The width is read only once the window is on screen and has its layout.
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        nShortWidth = sheet.width();
    }
    strPath = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A9XYZ0123456789-if00-port0-with-a-long-name";
    CPropSheetSettings sheet(target);
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    const CElidedLabel &label = sheet.m_pageSet.m_labelDevice;
    QTRY_COMPARE(label.FullText(), QString::fromStdString(strPath) + QStringLiteral(" - present"));
    // 0x2026 is the ellipsis character that marks the cut. text() is what the label draws, while
    // FullText() keeps the whole line.
    QTRY_VERIFY2(label.text().contains(QChar(0x2026)), qPrintable(label.text()));
    QVERIFY2(label.text().startsWith(QStringLiteral("/dev/")), qPrintable(label.text()));
    QVERIFY2(label.text().endsWith(QStringLiteral(" - present")), qPrintable(label.text()));
    // Measures the cut text in the label's own font, so that the label's edge does not cut it a
    // second time.
    QVERIFY(label.fontMetrics().horizontalAdvance(label.text()) <= label.contentsRect().width());
    QCOMPARE(label.height(), label.sizeHint().height());
    QCOMPARE(sheet.width(), nShortWidth);
    // The part cut out of the line can still be read in the tool tip.
    QCOMPARE(label.toolTip(), label.FullText());
}

void TstSettingsDialog::stateOfWhatIsNoSerialLine()
{
    // Asked of the system itself: a folder or a device that is no terminal line is never
    // "present", and the state says why, as the open would.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::vector<std::pair<std::string, QString>> cases = {
        {dir.path().toStdString(), QStringLiteral("a folder, not a serial device")},
#ifndef Q_OS_WIN
        {"/dev/null", QStringLiteral("not a serial device")},
#endif
    };
    for (const auto &[strPath, strState] : cases) {
        int nSize = 18, bAdd = 1, bScreen = 0;
        // No presence callback is passed, unlike in the fixture, so the state comes from a look at
        // the real path.
        CSettingsTarget target(
            nSize, bAdd, bScreen, [] { return 0; }, [](int) {}, [&](int) { return strPath; });
        // An empty list keeps the devices of the machine running the test out of the dialog.
        target.m_fnListDevices = [] { return std::vector<CSerialDeviceInfo>{}; };
        CPropSheetSettings sheet(target);
        sheet.show();
        const CElidedLabel &label = sheet.m_pageSet.m_labelDevice;
        QTRY_VERIFY2(label.FullText().endsWith(QStringLiteral(" - ") + strState),
                     qPrintable(label.FullText()));
    }
}

void TstSettingsDialog::unstorableDeviceIsRefused_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<bool>("fromList");
    QTest::newRow("line feed, from the list")
        << QStringLiteral("/dev/serial/by-id/usb-new\nline-if00") << true;
    QTest::newRow("carriage return, typed") << QStringLiteral("/dev/tty\r[COM]") << false;
    // The length is given because the text has a NUL inside: 12 characters of path, the NUL and
    // the x make 14. Without it the string would end at the NUL and be an ordinary, storable path.
    QTest::newRow("NUL, typed") << QString::fromUtf8("/dev/ttyUSB0\0x", 14) << false;
    QTest::newRow("line break at the end") << QStringLiteral("/dev/ttyUSB1\n") << false;
}

void TstSettingsDialog::unstorableDeviceIsRefused()
{
    QFETCH(QString, device);
    QFETCH(bool, fromList);
    CFixture f;
    QStringList got;
    // Records each write as "port=path" and stores nothing, so the list shows exactly what OK
    // handed over.
    f.target.m_fnSetDevicePath = [&](int nPort, const std::string &strPath) {
        got << QStringLiteral("%1=%2").arg(nPort).arg(QString::fromStdString(strPath));
    };
    // Takes a copy of the name, because the lister runs on the scanner's thread and not in step
    // with this function.
    f.target.m_fnListDevices = [device] {
        return std::vector<CSerialDeviceInfo>{{device.toStdString(), ""}};
    };
    f.Open();
    QComboBox &combo = f.Page().m_comboDevice;
    // The default entry comes first and the listed device second. The list is filled later, so
    // entry 1 cannot be chosen before this holds.
    QTRY_COMPARE(combo.count(), 2);
    if (fromList)
        combo.setCurrentIndex(1);
    else
        combo.setEditText(device);
    QCOMPARE(f.Page().m_labelDevice.FullText(),
             device + QStringLiteral(" - this device name cannot be stored in the settings file"));
    // Refused at OK even from another port's entry: Com1's device is shown again.
    f.Page().m_comboPort.setCurrentIndex(2);
    f.ClickOk();
    QCOMPARE(f.messages, QStringList{"Com1: this device name cannot be stored in the settings file."});
    QVERIFY(f.pSheet->isVisible());
    QCOMPARE(f.Page().m_comboPort.currentIndex(), 0);
    QCOMPARE(combo.currentText(), device);
    // The refused OK handed over no path at all.
    QVERIFY(got.isEmpty());

    // A storable name is taken.
    combo.setEditText(QStringLiteral("/dev/ttyUSB1"));
    f.ClickOk();
    QVERIFY(!f.pSheet->isVisible());
    QCOMPARE(got, QStringList{"1=/dev/ttyUSB1"});
}

// Expected paths are written as "port=path" with ports from 1, while the steps use list positions
// from 0: step "2:#2" is Com3 and is stored under 3.
void TstSettingsDialog::deviceChoice_data()
{
    // Steps: "<list position>:<device text>" picks a Com entry and types or chooses a device
    // (a text "#n" chooses entry n of the device list; "" leaves it).
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("stored"); // "<port>=<path>", empty path: key removed
    QTest::newRow("unchanged") << QStringList{"0:"} << QStringList{};
    QTest::newRow("typed path") << QStringList{"0:/dev/rfcomm0"} << QStringList{"1=/dev/rfcomm0"};
    // Choosing the default does not store its path but an empty one. Typing the default's path, as
    // in the next row, has to give the same result.
    QTest::newRow("default chosen") << QStringList{"0:#0"} << QStringList{"1="};
    QTest::newRow("default typed") << QStringList{"0:" + QString::fromStdString(DefaultDevicePath(1))}
                                   << QStringList{"1="};
    // Entry 2 is /dev/ttyACM0: the default stands at 0, and the found devices that are not the
    // default follow in the order they were listed.
    QTest::newRow("found device chosen") << QStringList{"2:#2"} << QStringList{"3=/dev/ttyACM0"};
    // A change made for one port must survive a switch to another and back. The result is in
    // sorted order, not in the order of the steps, because the test sorts what it recorded.
    QTest::newRow("two ports, kept across switches") << QStringList{"3:/dev/ttyUSB9", "1:/dev/pts/4", "3:"}
                                                     << QStringList{"2=/dev/pts/4", "4=/dev/ttyUSB9"};
    // Coming back to the path the port had at the start counts as no change, so nothing is written
    // for it.
    QTest::newRow("changed and changed back")
        << QStringList{"0:/dev/ttyACM0", "2:", "0:/dev/ttyUSB0"} << QStringList{};
}

void TstSettingsDialog::deviceChoice()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, stored);
    CFixture f;
    QStringList got;
    f.target.m_fnSetDevicePath = [&](int nPort, const std::string &strPath) {
        got << QStringLiteral("%1=%2").arg(nPort).arg(QString::fromStdString(strPath));
    };
    // Com1's default is found on the system too; Com2's is not.
    f.target.m_fnListDevices = [] {
        return std::vector<CSerialDeviceInfo>{{"/dev/ttyUSB0", "FTDI FT232R (0403:6001)"},
                                              {"/dev/ttyACM0", ""},
                                              {DefaultDevicePath(1), "16550A UART"}};
    };
    f.Open();
    QComboBox &device = f.Page().m_comboDevice;
    // Three devices are found and one of them is the default, so there are three entries and not
    // four. The default keeps its place at the top and takes over the description of the found
    // device.
    QTRY_COMPARE(device.count(), 3);
    QCOMPARE(device.itemText(0), QString::fromStdString(DefaultDevicePath(1)));
    QCOMPARE(device.itemData(0, DESCRIPTION_ROLE).toString(), QStringLiteral("(default), 16550A UART"));
    QCOMPARE(device.itemText(1), QStringLiteral("/dev/ttyUSB0"));
    QCOMPARE(device.currentText(), QStringLiteral("/dev/ttyUSB0"));
    for (const QString &strStep : steps) {
        // Splits at the first colon: "2:#2" gives list position 2 and the device text "#2". Colons
        // later in the text would stay part of the device.
        const int nColon = strStep.indexOf(QLatin1Char(':'));
        // The port goes first, because the device field belongs to the port chosen at that moment.
        f.Page().m_comboPort.setCurrentIndex(strStep.left(nColon).toInt());
        const QString strDevice = strStep.mid(nColon + 1);
        if (strDevice.startsWith(QLatin1Char('#')))
            device.setCurrentIndex(strDevice.mid(1).toInt());
        else if (!strDevice.isEmpty())
            device.setEditText(strDevice);
    }
    f.ClickOk();
    // The order in which the ports are written is not part of what this test checks.
    got.sort();
    QCOMPARE(got, stored);

    // Cancel stores nothing.
    got.clear();
    // The recorded writes changed nothing in the target, so the new dialog starts from the same
    // paths as the first one did.
    f.Open();
    f.Page().m_comboDevice.setEditText(QStringLiteral("/dev/rfcomm1"));
    f.ClickCancel();
    QVERIFY(got.isEmpty());
}

void TstSettingsDialog::systemConsoleIsNamed()
{
    // In the list and the state line, whatever else is said of the device; Com2's default
    // is the console without being found on the system.
    CFixture f;
    // The list's default entry is the system's own name for Com2; the state line shows the
    // fixture's (the same path on Linux, not on Windows). Both name the console here.
    const std::string strDefault2 = DefaultDevicePath(2);
    // What the fixture's resolver gives for port 2, the second entry of the port list.
    const std::string strConsole2 = "/dev/ttyS1";
    // Asked for every entry listed: on a system with thousands that is the scanner's work,
    // not the window's.
    auto pListedOnWindowThread = std::make_shared<std::atomic<bool>>(false);
    // Holds copies of the two paths and a share of the flag, since it is also called on the
    // scanner's thread. The flag is atomic because that thread and the test's both use it.
    f.target.m_fnIsSystemConsole = [strDefault2, strConsole2,
                                    pListedOnWindowThread](const std::string &strPath) {
        // Watches only the two listed devices. Questions about the paths of Com2 are left out of
        // the check and may come from the window's thread.
        if ((strPath == "/dev/ttyUSB0" || strPath == "/dev/ttyACM0") &&
            QThread::currentThread() == QCoreApplication::instance()->thread())
            *pListedOnWindowThread = true;
        return strPath == "/dev/ttyUSB0" || strPath == strDefault2 || strPath == strConsole2;
    };
    f.target.m_fnListDevices = [] {
        return std::vector<CSerialDeviceInfo>{{"/dev/ttyUSB0", "FTDI FT232R (0403:6001)"},
                                              {"/dev/ttyACM0", ""}};
    };
    f.Open();
    QComboBox &device = f.Page().m_comboDevice;
    QTRY_COMPARE(f.Page().m_labelDevice.FullText(), QStringLiteral("/dev/ttyUSB0 - present, system console"));
    // The default of Com1 is not among the two found devices here, so it adds a third entry, and
    // its description is the bare "(default)".
    QTRY_COMPARE(device.count(), 3);
    QCOMPARE(device.itemData(0, DESCRIPTION_ROLE).toString(), QStringLiteral("(default)"));
    QCOMPARE(device.itemData(1, DESCRIPTION_ROLE).toString(),
             QStringLiteral("FTDI FT232R (0403:6001), system console"));
    // Neither described nor the console, so the description stays empty.
    QCOMPARE(device.itemData(2, DESCRIPTION_ROLE).toString(), QString());

    f.Page().m_comboPort.setCurrentIndex(1);
    QCOMPARE(device.itemText(0), QString::fromStdString(strDefault2));
    QCOMPARE(device.itemData(0, DESCRIPTION_ROLE).toString(), QStringLiteral("(default), system console"));
    // The fixture's callback knows only /dev/ttyUSB0 as present. The console note is added to the
    // state and does not replace it.
    QTRY_COMPARE(f.Page().m_labelDevice.FullText(),
                 QString::fromStdString(strConsole2) + QStringLiteral(" - not present, system console"));
    // Checked at the end, when both ports have been shown and the list has been described for
    // each.
    QVERIFY(!*pListedOnWindowThread);
}

// Line settings are one string of rate, parity, data bits and stop bits. An empty last column
// marks the rows where leaving the page and OK must both be refused.
void TstSettingsDialog::linePage_data()
{
    QTest::addColumn<QString>("init");
    QTest::addColumn<QString>("baud"); // typed; empty: left as shown
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("stored"); // after OK; empty: OK refused

    QTest::newRow("as shown") << "57600,N,8,1"
                              << ""
                              << ""
                              << "57600,N,8,1";
    // A typed rate need not be among the entries offered. It replaces the first field only; the
    // rest of the string stays.
    QTest::newRow("rate not in the list") << "57600,N,8,1"
                                          << "250000"
                                          << ""
                                          << "250000,N,8,1";
    QTest::newRow("not a number") << "57600,N,8,1"
                                  << "fast" << NUMBER << "";
    QTest::newRow("too slow") << "57600,N,8,1"
                              << "10"
                              << "Please enter an integer between 50 and 12000000."
                              << "";
    // Settings unlike the usual N,8,1 must come through a dialog opened and confirmed without a
    // change.
    QTest::newRow("framing from the file kept") << "9600,O,6,2"
                                                << ""
                                                << ""
                                                << "9600,O,6,2";
}

void TstSettingsDialog::linePage()
{
    QFETCH(QString, init);
    QFETCH(QString, baud);
    QFETCH(QString, message);
    QFETCH(QString, stored);
    CFixture f;
    std::string strLine = init.toStdString();
    // The page shows this value as RTS/CTS. It is never changed by the test, so it must still be 2
    // after OK.
    int nHandshake = 2;
    f.target.m_fnGetLineSettings = [&] { return strLine; };
    f.target.m_fnSetLineSettings = [&](const std::string &str) { strLine = str; };
    f.target.m_fnGetHandshake = [&] { return nHandshake; };
    f.target.m_fnSetHandshake = [&](int n) { nHandshake = n; };
    CPropSheetSettings &sheet = f.Open();
    f.pSheet->TabWidget()->setCurrentIndex(2);
    CPageLine &page = sheet.m_pageLine;
    QCOMPARE(page.m_comboHandshake.currentText(), QStringLiteral("RTS/CTS"));
    if (!baud.isEmpty())
        page.m_comboBaud.setEditText(baud);
    // Leaving the page validates it, as OK does.
    sheet.TabWidget()->setCurrentIndex(0);
    // The refusal is tried twice: the tab change has already failed and put the focus on the rate,
    // then OK must fail as well and leave the string as it was.
    if (stored.isEmpty()) {
        QCOMPARE(f.messages, QStringList{message});
        QCOMPARE(sheet.TabWidget()->currentIndex(), 2);
        QCOMPARE(QApplication::focusWidget(), &page.m_comboBaud);
        f.ClickOk();
        QVERIFY(sheet.isVisible());
        QCOMPARE(QString::fromStdString(strLine), init);
        return;
    }
    QVERIFY(f.messages.isEmpty());
    f.ClickOk();
    QVERIFY(!sheet.isVisible());
    QCOMPARE(QString::fromStdString(strLine), stored);
    QCOMPARE(nHandshake, 2);
}

void TstSettingsDialog::linePageReconnect()
{
    CFixture f;
    int bReconnect = 0;
    f.target.m_fnGetReconnect = [&] { return bReconnect; };
    f.target.m_fnSetReconnect = [&](int bOn) { bReconnect = bOn; };
    CPropSheetSettings &sheet = f.Open();
    f.pSheet->TabWidget()->setCurrentIndex(2);
    QCheckBox &check = sheet.m_pageLine.m_checkReconnect;
    // The ampersand marks the shortcut letter in the label's text and is taken out, so the choice
    // of that letter does not matter here.
    QCOMPARE(check.text().remove('&'), QStringLiteral("Reconnect when the device returns"));
    QVERIFY(!check.isChecked());
    // Unlike Tick(), this switches the box directly and does not depend on where the page has laid
    // it out.
    check.click();
    f.ClickOk();
    QCOMPARE(bReconnect, 1);
}

void TstSettingsDialog::cancelChangesNothing_data()
{
    QTest::addColumn<int>("how");
    QTest::newRow("Cancel button") << 0;
    QTest::newRow("Esc") << 1;
    QTest::newRow("close box") << 2;
}

// Changes the letter size, the port and both log values, then leaves by one of three ways without
// OK. Every value must be as before.
void TstSettingsDialog::cancelChangesNothing()
{
    QFETCH(int, how);
    CFixture f;
    f.nPortIndex = 2;
    f.nLetterSize = 21;
    f.bLogAddInfos = 1;
    f.bLogOnScreen = 0;
    CPropSheetSettings &sheet = f.Open();
    f.Type("25");
    // 25 becomes 26 in the edit. Both are valid, so no message is expected and the dialog may
    // change pages.
    QTest::mouseClick(f.Page().m_spinLetterSize.UpButton(), Qt::LeftButton);
    f.Page().m_comboPort.setCurrentIndex(9);
    // The log page has to be shown for its part of the test to mean anything, since a page that
    // was never shown writes nothing even at OK.
    f.ShowLogPage();
    CFixture::Tick(sheet.m_pageLog.m_checkLogAddInfos);
    CFixture::Tick(sheet.m_pageLog.m_checkLogOnScreen);

    if (how == 0)
        f.ClickCancel();
    else if (how == 1)
        QTest::keyClick(&sheet, Qt::Key_Escape);
    else
        sheet.close();

    QVERIFY(!sheet.isVisible());
    QCOMPARE(sheet.result(), int(QDialog::Rejected));
    QCOMPARE(f.nPortIndex, 2);
    // Not even the old port is written back, which comparing the index alone would not show.
    QCOMPARE(f.nSetPortCalls, 0);
    QCOMPARE(f.nLetterSize, 21);
    QCOMPARE(f.bLogAddInfos, 1);
    QCOMPARE(f.bLogOnScreen, 0);
    QVERIFY(f.messages.isEmpty());
}

QTEST_MAIN(TstSettingsDialog)
void TstSettingsDialog::slowListerDoesNotStallDialog()
{
    // The second listing, started by a new entry in the watched folder, hangs until let go:
    // meanwhile the dialog takes the user's typing and keeps the list it had.
    struct CGate
    {
        // Guards nCalls and bOpen, which the lister changes or reads on the scanner's thread and
        // the test on its own.
        std::mutex mutex;
        std::condition_variable cv;
        int nCalls = 0;
        bool bOpen = false;
    };
    // Shared with the lister through a copy of the pointer, so the gate exists as long as
    // something can still wait on it.
    const auto pGate = std::make_shared<CGate>();
    const auto openGate = [pGate] {
        // The flag changes under the mutex, so a lister that has just found it false cannot miss
        // the notification before it begins to wait.
        const std::lock_guard lock(pGate->mutex);
        pGate->bOpen = true;
        pGate->cv.notify_all();
    };
    // Let go however the test ends, so the scanner's thread does not hang past it.
    const std::unique_ptr<void, std::function<void(void *)>> release(pGate.get(),
                                                                     [openGate](void *) { openGate(); });
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    CFixture f;
    // Points the watch at an empty temporary folder, so the test decides when a device seems to
    // appear and the machine's own devices have no part in it.
    f.target.m_strWatchPath = (dir.path() + QStringLiteral("/ttyX0")).toStdString();
    f.target.m_strWatchIdFolder = (dir.path() + QStringLiteral("/by-id")).toStdString();
    f.target.m_fnListDevices = [pGate] {
        std::unique_lock lock(pGate->mutex);
        // The first call returns at once and gives the dialog the list it is to keep. Later calls
        // wait for the gate and then report one device more.
        if (++pGate->nCalls == 1)
            return std::vector<CSerialDeviceInfo>{{"/dev/ttyOld0", ""}};
        // Waiting releases the mutex, so the test can read nCalls while the lister hangs here.
        pGate->cv.wait(lock, [&] { return pGate->bOpen; });
        return std::vector<CSerialDeviceInfo>{{"/dev/ttyOld0", ""}, {"/dev/ttyNew0", ""}};
    };
    f.Open();
    QComboBox &combo = f.Page().m_comboDevice;
    // The default entry and /dev/ttyOld0 from the first listing.
    QTRY_COMPARE(combo.count(), 2);

    QFile node(dir.path() + QStringLiteral("/ttyX0"));
    // Creating the file is the change in the watched folder that starts the second listing.
    QVERIFY(node.open(QIODevice::WriteOnly));
    node.close();
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            // The macro evaluates its expression again at each poll, so this lambda runs each time
            // and holds the lock only for the one read. Once the count reaches 2, the second
            // listing is known to have begun.
            const std::lock_guard lock(pGate->mutex);
            return pGate->nCalls >= 2;
        }(),
        20000);
    combo.lineEdit()->selectAll();
    QTest::keyClicks(combo.lineEdit(), QStringLiteral("/dev/ttyTyped"));
    QCOMPARE(combo.currentText(), QStringLiteral("/dev/ttyTyped"));
    // The ellipsis stands where the state will be. It gives way to "not present" only in the last
    // check, after the gate has opened.
    QCOMPARE(f.Page().m_labelDevice.FullText(), QStringLiteral("/dev/ttyTyped - \u2026"));
    QCOMPARE(combo.count(), 2);
    QCOMPARE(combo.itemText(1), QStringLiteral("/dev/ttyOld0"));

    // From here the second listing can finish. The new entry has to appear without the refresh
    // overwriting the text the user has typed in the meantime.
    openGate();
    QTRY_COMPARE(combo.count(), 3);
    QCOMPARE(combo.itemText(2), QStringLiteral("/dev/ttyNew0"));
    QCOMPARE(combo.currentText(), QStringLiteral("/dev/ttyTyped"));
    QTRY_COMPARE(f.Page().m_labelDevice.FullText(), QStringLiteral("/dev/ttyTyped - not present"));
}

#include "tst_settingsdialog.moc"
