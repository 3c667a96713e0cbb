/*
 * Drives a CLogEdit with real Qt events and checks what the user, the clipboard, the screen and a
 * screen reader get from it. Every test starts from the view that init() builds, with "first
 * line\nsecond line" in it, and a slot ending in _data supplies the rows for the test of the same
 * name. Positions count shown characters, a line break being one, so "second" spans 11 to 17. Some
 * tests write to a CCommLog and let FlushScreenLog carry the lines into the view. The tests need a
 * display on which a window can become active.
 */
#include "app/logview/logedit.h"
#include "app/logview/logfindbar.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFontInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

// Qt Test finds the private slots through the meta-object and runs them as tests. It calls init()
// and cleanup() around each test and each data row, so a row can't see what the one before it did
// to the view.
class TstLogEdit : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void typedCharactersChangeNothing_data();
    void typedCharactersChangeNothing();
    void acceleratorsDoNothing_data();
    void acceleratorsDoNothing();
    void editKeysKeepTheirMeaning_data();
    void editKeysKeepTheirMeaning();
    void inputMethodCommitChangesNothing();
    void copyKeysCopyTheSelection_data();
    void copyKeysCopyTheSelection();
    void findBar_data();
    void findBar();
    void findBarClosesWithEscape();
    void showsBytesAsWindows1252PlainText();
    void lineEnds_data();
    void lineEnds();
    void cutCountsViewCharacters();
    void appendGoesToEndAndScrolls();
    void linesBeforeClearScreenAppearAtNextFlush();
    void appearance();
    void selectionFollowsTrimming_data();
    void selectionFollowsTrimming();
    void copySpanningLines_data();
    void copySpanningLines();
    void findAfterTrimming();
    void mouseSelects();
    void contextMenu();
    void veryLongLine();
    void paintsAsAFreshView_data();
    void paintsAsAFreshView();
    void selectionIsPaintedOverItsCharacters();
    void accessibleText();

private:
    QImage Screen(QWidget *pWindow);
    // Made anew by init() and destroyed by cleanup(); a test must not keep pointers into the view,
    // such as its find bar, beyond its own run.
    std::unique_ptr<CLogEdit> m_pEdit;
};

void TstLogEdit::init()
{
    m_pEdit = std::make_unique<CLogEdit>();
    m_pEdit->resize(400, 200);
    m_pEdit->setPlainText(QStringLiteral("first line\nsecond line"));
    m_pEdit->show();
    m_pEdit->activateWindow();
    // Focus needs an active window, and activation is asynchronous on many platforms. When it
    // fails, Qt Test marks the test as failed and does not run its body, so no test works on a
    // view that lacks the focus.
    QVERIFY(QTest::qWaitForWindowActive(m_pEdit.get()));
    m_pEdit->setFocus();
    // The clipboard outlives the view, so it has to be reset for each row. The known text "clip"
    // then shows whether a key under test has copied or cut something.
    QApplication::clipboard()->setText(QStringLiteral("clip"));
}

void TstLogEdit::cleanup()
{
    m_pEdit.reset();
}

void TstLogEdit::typedCharactersChangeNothing_data()
{
    // Keys and modifiers travel through the table as int and are cast back to their Qt types in
    // the test. The text is a column of its own because a platform may deliver the same key with
    // or without it.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::newRow("letter") << int(Qt::Key_A) << int(Qt::NoModifier) << QStringLiteral("a");
    QTest::newRow("shifted letter") << int(Qt::Key_A) << int(Qt::ShiftModifier) << QStringLiteral("A");
    QTest::newRow("space") << int(Qt::Key_Space) << int(Qt::NoModifier) << QStringLiteral(" ");
    QTest::newRow("umlaut") << int(Qt::Key_Udiaeresis) << int(Qt::NoModifier) << QStringLiteral("\u00FC");
    QTest::newRow("return") << int(Qt::Key_Return) << int(Qt::NoModifier) << QStringLiteral("\r");
    QTest::newRow("enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << QStringLiteral("\r");
    QTest::newRow("tab") << int(Qt::Key_Tab) << int(Qt::NoModifier) << QStringLiteral("\t");
    QTest::newRow("backspace") << int(Qt::Key_Backspace) << int(Qt::NoModifier) << QStringLiteral("\b");
    // Some platforms send these without text; they still edit nothing.
    QTest::newRow("backspace without text") << int(Qt::Key_Backspace) << int(Qt::NoModifier) << QString();
    QTest::newRow("ctrl+backspace") << int(Qt::Key_Backspace) << int(Qt::ControlModifier) << QString();
    QTest::newRow("ctrl+k") << int(Qt::Key_K) << int(Qt::ControlModifier) << QStringLiteral("\x0B");
}

void TstLogEdit::typedCharactersChangeNothing()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);

    // The caret stands inside the first line with nothing selected, so that a typed character, a
    // Backspace or a Ctrl+K would each have something to change if the view let it through.
    m_pEdit->SetSelection(5, 5);
    const QString strBefore = m_pEdit->toPlainText();

    // The events are built by hand because QTest::keyClick works out the text from the key itself,
    // while here the event must carry exactly the text of the row, including none at all.
    QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
    QApplication::sendEvent(m_pEdit.get(), &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::KeyboardModifiers(modifiers), text);
    QApplication::sendEvent(m_pEdit.get(), &release);

    QCOMPARE(m_pEdit->toPlainText(), strBefore);
    // This matters for Tab, which by default would move the focus to another widget without
    // touching the text.
    QVERIFY(m_pEdit->hasFocus());
}

void TstLogEdit::acceleratorsDoNothing_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("ctrl+v") << int(Qt::Key_V) << int(Qt::ControlModifier);
    QTest::newRow("ctrl+x") << int(Qt::Key_X) << int(Qt::ControlModifier);
    QTest::newRow("ctrl+z") << int(Qt::Key_Z) << int(Qt::ControlModifier);
    QTest::newRow("alt+backspace") << int(Qt::Key_Backspace) << int(Qt::AltModifier);
    QTest::newRow("shift+delete") << int(Qt::Key_Delete) << int(Qt::ShiftModifier);
    QTest::newRow("shift+insert") << int(Qt::Key_Insert) << int(Qt::ShiftModifier);
    QTest::newRow("ctrl+n") << int(Qt::Key_N) << int(Qt::ControlModifier);
    QTest::newRow("ctrl+o") << int(Qt::Key_O) << int(Qt::ControlModifier);
    QTest::newRow("ctrl+s") << int(Qt::Key_S) << int(Qt::ControlModifier);
    QTest::newRow("f6") << int(Qt::Key_F6) << int(Qt::NoModifier);
    QTest::newRow("shift+f6") << int(Qt::Key_F6) << int(Qt::ShiftModifier);
}

void TstLogEdit::acceleratorsDoNothing()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);

    // A selection and something earlier to undo, so each key has something to act on.
    m_pEdit->SetSelection(0, 5);
    // This Delete is a real edit, the one that Ctrl+Z and Alt+Backspace could take back. The text
    // to compare with is therefore read only after it, and a new selection is made for the keys
    // that cut.
    QTest::keyClick(m_pEdit.get(), Qt::Key_Delete);
    m_pEdit->SetSelection(0, 3);
    const QString strBefore = m_pEdit->toPlainText();
    // Nor may the key reach a window shortcut that happens to carry it.
    QAction action;
    action.setShortcut(QKeySequence(QKeyCombination(Qt::KeyboardModifiers(modifiers), Qt::Key(key))));
    m_pEdit->addAction(&action);
    QSignalSpy triggered(&action, &QAction::triggered);

    QTest::keyClick(m_pEdit.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    QCOMPARE(m_pEdit->toPlainText(), strBefore);
    // Together with the unchanged text this covers both halves of a cut: Ctrl+X or Shift+Delete
    // would replace "clip" even if the text were left alone.
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("clip"));
    // The action carries the very key that is pressed, so a count of 0 means the view kept the key
    // from the shortcut handling instead of merely ignoring it.
    QCOMPARE(triggered.count(), 0);
}

void TstLogEdit::copyKeysCopyTheSelection_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("ctrl+c") << int(Qt::Key_C) << int(Qt::ControlModifier);
    QTest::newRow("ctrl+insert") << int(Qt::Key_Insert) << int(Qt::ControlModifier);
}

void TstLogEdit::copyKeysCopyTheSelection()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    // A window shortcut on the same key must not take it from the view.
    QAction action;
    action.setShortcut(QKeySequence(QKeyCombination(Qt::KeyboardModifiers(modifiers), Qt::Key(key))));
    m_pEdit->addAction(&action);
    QSignalSpy triggered(&action, &QAction::triggered);

    // "first " takes the positions 0 to 5, so 6 to 10 is the word "line" without the break after
    // it.
    m_pEdit->SetSelection(6, 10);
    QTest::keyClick(m_pEdit.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("line"));
    QCOMPARE(triggered.count(), 0);

    // Select all, then copy: the whole log, unchanged.
    QTest::keyClick(m_pEdit.get(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(m_pEdit.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("first line\nsecond line"));
    QCOMPARE(m_pEdit->toPlainText(), QStringLiteral("first line\nsecond line"));
}

void TstLogEdit::findBar_data()
{
    // The start positions follow from the line lengths, breaks included: 7, 5 and 7 characters. So
    // "QZX" is at 3, the first "RA:" at 7, "qzx" at 7 + 5 + 3 = 15 and the second "RA:" at 7 + 5 +
    // 7 = 19.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("backward");
    QTest::addColumn<QList<int>>("starts"); // selection start after each find; -1 none
    // The log: "Tx:QZX\nRA:A\ntx:qzx\nRA:A"
    QTest::newRow("next, wrapping") << "QZX" << false << false << QList<int>{3, 15, 3};
    // With case respected "qzx" at 15 is no match, so the second find goes round the end and lands
    // on 3 again.
    QTest::newRow("match case") << "QZX" << true << false << QList<int>{3, 3};
    QTest::newRow("previous, wrapping") << "ra:" << false << true << QList<int>{19, 7, 19};
    QTest::newRow("nowhere") << "XYZ" << false << false << QList<int>{-1};
}

void TstLogEdit::findBar()
{
    QFETCH(QString, text);
    QFETCH(bool, matchCase);
    QFETCH(bool, backward);
    QFETCH(QList<int>, starts);
    m_pEdit->setPlainText(QStringLiteral("Tx:QZX\nRA:A\ntx:qzx\nRA:A"));
    QTest::keyClick(m_pEdit.get(), Qt::Key_F, Qt::ControlModifier);
    CLogFindBar *pBar = m_pEdit->FindBar();
    QVERIFY(pBar->isVisible());
    QVERIFY(pBar->FindField()->hasFocus());
    // Typing goes to the find field, never into the log.
    QTest::keyClicks(pBar->FindField(), text);
    pBar->MatchCase()->setChecked(matchCase);
    for (const int nStart : starts) {
        // Return in the find field searches forward and Shift+Return backward. Each press goes on
        // from the selection the previous one left, which is why the expected starts form a
        // sequence.
        QTest::keyClick(pBar->FindField(), Qt::Key_Return, backward ? Qt::ShiftModifier : Qt::NoModifier);
        if (nStart < 0) {
            QVERIFY(!m_pEdit->HasSelection());
        } else {
            QCOMPARE(m_pEdit->SelectionStart(), nStart);
            // compare() gives 0 for equal texts. The case is folded unless the row matches case,
            // since a search for "QZX" may rightly have selected "qzx".
            QCOMPARE(
                m_pEdit->SelectedText().compare(text, matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive),
                0);
        }
    }
    QCOMPARE(m_pEdit->toPlainText(), QStringLiteral("Tx:QZX\nRA:A\ntx:qzx\nRA:A"));
}

void TstLogEdit::findBarClosesWithEscape()
{
    QTest::keyClick(m_pEdit.get(), Qt::Key_F, Qt::ControlModifier);
    CLogFindBar *pBar = m_pEdit->FindBar();
    QVERIFY(pBar->isVisible());
    QTest::keyClick(pBar->FindField(), Qt::Key_Escape);
    QVERIFY(!pBar->isVisible());
    // Closing the bar must give the focus back to the view, or the keys that follow would not
    // reach the log.
    QVERIFY(m_pEdit->hasFocus());
    // Open again; Escape in the view closes it as well.
    QTest::keyClick(m_pEdit.get(), Qt::Key_F, Qt::ControlModifier);
    // The bar stays open while the focus moves to the view, so the next Escape takes the other
    // path: it arrives at the view and not at the find field.
    m_pEdit->setFocus();
    QTest::keyClick(m_pEdit.get(), Qt::Key_Escape);
    QVERIFY(!pBar->isVisible());
    QCOMPARE(m_pEdit->toPlainText(), QStringLiteral("first line\nsecond line"));
}

void TstLogEdit::editKeysKeepTheirMeaning_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("text");
    const QString strAll = QStringLiteral("first line\nsecond line");
    // The caret starts at 2 with no selection.
    QTest::newRow("right") << int(Qt::Key_Right) << int(Qt::NoModifier) << 3 << 3 << strAll;
    QTest::newRow("left") << int(Qt::Key_Left) << int(Qt::NoModifier) << 1 << 1 << strAll;
    // End stops at 10, before the line break, and not at 11, where the second line starts.
    QTest::newRow("end") << int(Qt::Key_End) << int(Qt::NoModifier) << 10 << 10 << strAll;
    // Down keeps the column: the second line starts at 11, so column 2 there is position 13.
    QTest::newRow("down") << int(Qt::Key_Down) << int(Qt::NoModifier) << 13 << 13 << strAll;
    // With Shift the anchor stays at 2 and only the position moves; in the rows without Shift both
    // move together and nothing is selected.
    QTest::newRow("shift+right selects") << int(Qt::Key_Right) << int(Qt::ShiftModifier) << 2 << 3 << strAll;
    QTest::newRow("shift+end selects") << int(Qt::Key_End) << int(Qt::ShiftModifier) << 2 << 10 << strAll;
    // Delete is the one editing key here that still works: it takes the "r" at position 2, and the
    // caret stays where it is.
    QTest::newRow("delete removes next character")
        << int(Qt::Key_Delete) << int(Qt::NoModifier) << 2 << 2 << QStringLiteral("fist line\nsecond line");
}

void TstLogEdit::editKeysKeepTheirMeaning()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, anchor);
    QFETCH(int, position);
    QFETCH(QString, text);

    m_pEdit->SetSelection(2, 2);
    QTest::keyClick(m_pEdit.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    QCOMPARE(m_pEdit->Anchor(), anchor);
    QCOMPARE(m_pEdit->Position(), position);
    QCOMPARE(m_pEdit->toPlainText(), text);
}

// Text composed by an input method comes as a QInputMethodEvent and not as key presses, so
// refusing typed keys does not cover it; it needs this check of its own.
void TstLogEdit::inputMethodCommitChangesNothing()
{
    QInputMethodEvent event;
    event.setCommitString(QStringLiteral("\u00E9"));
    QApplication::sendEvent(m_pEdit.get(), &event);
    QCOMPARE(m_pEdit->toPlainText(), QStringLiteral("first line\nsecond line"));
}

void TstLogEdit::showsBytesAsWindows1252PlainText()
{
    m_pEdit->setPlainText(QString());
    // Markup, an entity and format directives stay text; the high bytes show as the
    // code page has them (0x80..0x9F differ from Latin-1; 0x81 has no character).
    m_pEdit->AppendAtEnd("0000RC:<b>x</b>&amp;%s%n\x80\x8A\x9F\xE4\xFF\x81");
    // 0x80, 0x8A and 0x9F become U+20AC, U+0160 and U+0178, where Latin-1 would give control
    // characters. The byte without a character becomes U+FFFD instead of vanishing, so it still
    // counts as one position.
    QCOMPARE(m_pEdit->toPlainText(),
             QStringLiteral("0000RC:<b>x</b>&amp;%s%n\u20AC\u0160\u0178\u00E4\u00FF\uFFFD"));
}

void TstLogEdit::lineEnds_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::newRow("cr lf") << QByteArray("a\r\nb\r\n") << QStringLiteral("a\nb\n");
    QTest::newRow("lone cr") << QByteArray("a\rb") << QStringLiteral("a\nb");
    QTest::newRow("lone lf") << QByteArray("a\nb") << QStringLiteral("a\nb");
    // Only CR directly followed by LF makes a single break. Here the first CR stands alone and the
    // second joins the LF, which gives two breaks.
    QTest::newRow("cr cr lf") << QByteArray("a\r\r\nb") << QStringLiteral("a\n\nb");
    // In the reverse order nothing pairs up, so LF and CR are a break each.
    QTest::newRow("lf cr") << QByteArray("a\n\rb") << QStringLiteral("a\n\nb");
}

void TstLogEdit::lineEnds()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    m_pEdit->setPlainText(QString());
    m_pEdit->AppendAtEnd(bytes.toStdString());
    QCOMPARE(m_pEdit->toPlainText(), shown);
    // The length counts what is shown and not the bytes: "a\r\nb\r\n" is 6 bytes long but gives 4.
    QCOMPARE(m_pEdit->GetTextLength(), int(shown.size()));
}

void TstLogEdit::cutCountsViewCharacters()
{
    // Lines of 11 bytes show as 10 characters each: the cut counts what is shown.
    CManualClock clock;
    CCommLog log(clock);
    log.SetLogOnScreen(1);
    m_pEdit->setPlainText(QString());
    std::string strFill;
    // Whole lines are added until the shown length reaches the limit. For example, 1100 bytes are
    // 100 lines and count as 1100 / 11 * 10 = 1000 characters.
    while (strFill.size() / 11 * 10 < size_t(LOG_VIEW_LIMIT))
        strFill += "0000RC:ab\r\n";
    m_pEdit->AppendAtEnd(strFill);
    const QString strShown = m_pEdit->toPlainText();
    // The flush is expected to cut only a view that has reached the limit, so this condition has
    // to hold before the comparison at the end means anything.
    QVERIFY(m_pEdit->GetTextLength() >= LOG_VIEW_LIMIT);
    QCOMPARE(m_pEdit->GetTextLength(), int(strShown.size()));

    log.WriteLog("9999RA:A\r\n", 1);
    log.FlushScreenLog(*m_pEdit);

    // The cut removes exactly LOG_VIEW_CUT shown characters from the front, and the new line
    // follows. If it were counted in bytes, each CR LF would weigh two and the remaining text
    // would start elsewhere.
    QCOMPARE(m_pEdit->toPlainText(), strShown.mid(LOG_VIEW_CUT) + QStringLiteral("9999RA:A\n"));
}

void TstLogEdit::appendGoesToEndAndScrolls()
{
    std::string strLines;
    for (int i = 0; i < 200; ++i)
        strLines += "0000RC:line\r\n";
    m_pEdit->AppendAtEnd(strLines);
    // A selection at the start and a view scrolled to the top are the state the next append has to
    // undo: it must drop the selection, move the caret to the end and scroll down.
    m_pEdit->SetSelection(0, 4);
    m_pEdit->verticalScrollBar()->setValue(0);
    QCOMPARE(m_pEdit->TopRow(), 0);

    m_pEdit->AppendAtEnd("0001RA:A\r\n");

    QCOMPARE(m_pEdit->Position(), m_pEdit->GetTextLength());
    QVERIFY(!m_pEdit->HasSelection());
    QCOMPARE(m_pEdit->verticalScrollBar()->value(), m_pEdit->verticalScrollBar()->maximum());
    // Without this check the comparison above could pass as 0 == 0, in a view whose lines all fit.
    QVERIFY(m_pEdit->verticalScrollBar()->maximum() > 0);
    // The last row is the bottom one on screen.
    const QRect rcEnd = m_pEdit->CharacterRect(m_pEdit->GetTextLength());
    QVERIFY(m_pEdit->viewport()->rect().contains(rcEnd));
    // Less than one more row fits below the last one. Together with the check above, that places
    // it at the bottom edge of the viewport.
    QVERIFY(rcEnd.bottom() + rcEnd.height() > m_pEdit->viewport()->height());
}

void TstLogEdit::linesBeforeClearScreenAppearAtNextFlush()
{
    CManualClock clock;
    CCommLog log(clock);
    log.SetLogOnScreen(1);
    log.WriteLog("0001RC:T1\r\n", 1);
    // Emptying the view does not touch the lines the log still holds for the screen, so T1,
    // written before, arrives with the next flush and ahead of the later line.
    m_pEdit->setPlainText(QString());
    log.WriteLog("0002RA:A\r\n", 1);
    log.FlushScreenLog(*m_pEdit);
    QCOMPARE(m_pEdit->toPlainText(), QStringLiteral("0001RC:T1\n0002RA:A\n"));
}

void TstLogEdit::appearance()
{
    // QFontInfo describes the font really in use and not the one asked for, so a substitute that
    // is not fixed-pitch is noticed; the failure message then names its family.
    const QFontInfo info(m_pEdit->font());
    QVERIFY2(info.fixedPitch(), qPrintable(info.family()));
    QCOMPARE(info.pointSize(), 11);
    QCOMPARE(m_pEdit->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(m_pEdit->frameShadow(), QFrame::Sunken);
}

// Pending events are handled first, since the paints that a change has queued would otherwise be
// missing from the picture. The window must be visible, because the picture is taken from the
// screen.
QImage TstLogEdit::Screen(QWidget *pWindow)
{
    // What the window's backing store holds: rows moved by scrolling included, which a
    // fresh rendering (grab) would paint anew.
    QCoreApplication::processEvents();
    return pWindow->screen()->grabWindow(pWindow->winId()).toImage();
}

void TstLogEdit::selectionFollowsTrimming_data()
{
    QTest::addColumn<int>("cut");
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("selected");
    // The log: "first line\nsecond line"; "second" is selected.
    QTest::newRow("before the selection") << 3 << 8 << QStringLiteral("second");
    // A cut of 11 takes the first line with its break, so the selection moves from 11 to 0 and
    // stays whole.
    QTest::newRow("up to its start") << 11 << 0 << QStringLiteral("second");
    // A cut of 14 also takes "sec": the start is held at 0 and only "ond" is still selected.
    QTest::newRow("into it") << 14 << 0 << QStringLiteral("ond");
    // The selection ends at 17, before the cut at 20, so it collapses to an empty one at 0.
    QTest::newRow("past it") << 20 << 0 << QString();
}

void TstLogEdit::selectionFollowsTrimming()
{
    QFETCH(int, cut);
    QFETCH(int, start);
    QFETCH(QString, selected);
    m_pEdit->SetSelection(11, 17);
    m_pEdit->RemoveLeading(cut);
    QCOMPARE(m_pEdit->SelectionStart(), start);
    QCOMPARE(m_pEdit->SelectedText(), selected);
    QCOMPARE(m_pEdit->toPlainText(), QStringLiteral("first line\nsecond line").mid(cut));
}

void TstLogEdit::copySpanningLines_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("copied");
    // Three lines, the second one much wider than the view, so it wraps.
    const QString strLong = QString(300, QLatin1Char('x'));
    QTest::newRow("across lines") << 2 << 7 + 300 + 1 + 3 << "ne 1\n" + strLong + "\nlin";
    QTest::newRow("within the wrapped line") << 10 << 250 << QString(240, QLatin1Char('x'));
    QTest::newRow("a line with its break") << 0 << 7 << QStringLiteral("line 1\n");
    // Anchor and position are swapped, as after selecting upwards; the copy must be the same as in
    // the first row.
    QTest::newRow("backward") << 7 + 300 + 1 + 3 << 2 << "ne 1\n" + strLong + "\nlin";
}

void TstLogEdit::copySpanningLines()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, copied);
    m_pEdit->setPlainText(QString());
    m_pEdit->AppendAtEnd("line 1\r\n" + std::string(300, 'x') + "\r\nline 3");
    // Without wrapping the three lines would make three rows, so more than four proves that the
    // long line does wrap and that the copies below cross row ends.
    QVERIFY(m_pEdit->LogText().RowCount() > 4);
    m_pEdit->SetSelection(from, to);
    QTest::keyClick(m_pEdit.get(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), copied);
}

void TstLogEdit::findAfterTrimming()
{
    // The positions of the matches move with the cut; the find goes on from the selection.
    m_pEdit->setPlainText(QStringLiteral("0000RC:T1\n0001RC:T2\n0002RC:T1\n0003RC:T1"));
    QTest::keyClick(m_pEdit.get(), Qt::Key_F, Qt::ControlModifier);
    CLogFindBar *pBar = m_pEdit->FindBar();
    QTest::keyClicks(pBar->FindField(), QStringLiteral("T1"));
    QVERIFY(pBar->FindNext());
    QCOMPARE(m_pEdit->SelectionStart(), 7);
    QVERIFY(pBar->FindNext());
    // Each full line takes 10 positions and its text starts 7 into it. The "T1" matches are thus
    // at 7, 27 and 37, and the "T2" at 17 is passed over.
    QCOMPARE(m_pEdit->SelectionStart(), 27);
    // Two lines go. The selected match moves from 27 to 7 and the last one from 37 to 17, which is
    // where the next find must land; a list of matches kept from before the cut would point to the
    // wrong places.
    m_pEdit->RemoveLeading(20);
    QCOMPARE(m_pEdit->SelectionStart(), 7);
    QCOMPARE(m_pEdit->SelectedText(), QStringLiteral("T1"));
    QVERIFY(pBar->FindNext());
    QCOMPARE(m_pEdit->SelectionStart(), 17);
    QVERIFY(pBar->FindNext()); // round the end
    QCOMPARE(m_pEdit->SelectionStart(), 7);
    QVERIFY(pBar->FindNext(true));
    // Searching backward from the match at 7 finds nothing before it and goes round to the last
    // one at 17.
    QCOMPARE(m_pEdit->SelectionStart(), 17);
    // A cut that takes the selected match: the next find starts from the text's start.
    QVERIFY(pBar->FindNext(true));
    QCOMPARE(m_pEdit->SelectionStart(), 7);
    // This removes the line that holds the selected match, leaving only "0003RC:T1" with its match
    // at 7.
    m_pEdit->RemoveLeading(10);
    QVERIFY(!m_pEdit->HasSelection());
    QVERIFY(pBar->FindNext());
    QCOMPARE(m_pEdit->SelectionStart(), 7);
    QCOMPARE(m_pEdit->toPlainText(), QStringLiteral("0003RC:T1"));
}

void TstLogEdit::mouseSelects()
{
    QWidget *pViewport = m_pEdit->viewport();
    // "first line\nsecond line": a click into the left half of a character puts the caret
    // before it.
    const auto at = [&](int nPos) { return m_pEdit->CharacterRect(nPos).topLeft() + QPoint(1, 2); };
    QTest::mouseClick(pViewport, Qt::LeftButton, Qt::NoModifier, at(2));
    QCOMPARE(m_pEdit->Position(), 2);
    // A click with Shift keeps the anchor where the plain click put it, at 2, and moves just the
    // position to 14, across the line break.
    QTest::mouseClick(pViewport, Qt::LeftButton, Qt::ShiftModifier, at(14));
    QCOMPARE(m_pEdit->SelectedText(), QStringLiteral("rst line\nsec"));
    QTest::mouseDClick(pViewport, Qt::LeftButton, Qt::NoModifier, at(13));
    QCOMPARE(m_pEdit->SelectedText(), QStringLiteral("second"));
    // A drag from a character to one on the next line, the buttons held while moving.
    QTest::mousePress(pViewport, Qt::LeftButton, Qt::NoModifier, at(6), 1000);
    // A move event has no button of its own; the held left button appears only in the buttons
    // argument, and that marks the move as a drag. The press before it waited 1000 ms so that it
    // would not count as a follow-up of the double click.
    QMouseEvent move(QEvent::MouseMove, QPointF(at(17)), pViewport->mapToGlobal(QPointF(at(17))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pViewport, &move);
    QTest::mouseRelease(pViewport, Qt::LeftButton, Qt::NoModifier, at(17));
    QCOMPARE(m_pEdit->Anchor(), 6);
    QCOMPARE(m_pEdit->SelectedText(), QStringLiteral("line\nsecond"));
    QCOMPARE(m_pEdit->toPlainText(), QStringLiteral("first line\nsecond line"));
}

void TstLogEdit::contextMenu()
{
    // A plain edit control's items; with a selection and text on the clipboard all but
    // undo and redo are enabled.
    m_pEdit->SetSelection(0, 5);
    // The menu belongs to the caller, so the test holds it in a unique_ptr.
    std::unique_ptr<QMenu> pMenu(m_pEdit->CreateContextMenu());
    QStringList items;
    QList<QAction *> actions;
    for (QAction *pAction : pMenu->actions()) {
        // Leaving out the separators makes the indexes below plain item numbers: 3 is Copy, 4 is
        // Paste and 6 is Select All.
        if (pAction->isSeparator())
            continue;
        items << pAction->text() + (pAction->isEnabled() ? "" : " (grey)");
        actions << pAction;
    }
    QCOMPARE(items, (QStringList{"&Undo (grey)", "&Redo (grey)", "Cu&t", "&Copy", "&Paste", "Delete",
                                 "Select All"}));
    actions[3]->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("first"));
    QApplication::clipboard()->setText(QStringLiteral("a\r\nb"));
    actions[4]->trigger();
    // Pasting replaces the selected "first" and turns CR LF into one break. Three characters come
    // in at 0, which puts the caret at 3.
    QCOMPARE(m_pEdit->toPlainText(), QStringLiteral("a\nb line\nsecond line"));
    QCOMPARE(m_pEdit->Position(), 3);
    actions[6]->trigger();
    QCOMPARE(m_pEdit->SelectedText(), m_pEdit->toPlainText());

    // Nothing selected: cut, copy and delete are grey.
    m_pEdit->SetSelection(1, 1);
    pMenu.reset(m_pEdit->CreateContextMenu());
    // Unlike the list above, this one includes the separators. The one after Redo moves Cut to 3,
    // Copy to 4 and Delete to 6.
    const QList<QAction *> all = pMenu->actions();
    QVERIFY(!all[3]->isEnabled() && !all[4]->isEnabled() && !all[6]->isEnabled());
}

void TstLogEdit::veryLongLine()
{
    // A megabyte of garbage without a line end: it wraps into rows, the scroll bar spans
    // them, the end is in view and a copy gives every byte back as the code page has it.
    std::string strGarbage;
    for (int i = 0; i < (1 << 20); ++i) {
        // 251 is prime and does not divide 7919, so the bytes run through all values from 0 to 250
        // in a scattered order. The product exceeds 32 bits about halfway through, which is well
        // defined for unsigned numbers.
        const char ch = char((unsigned(i) * 7919u) % 251u);
        // CR and LF become "x", so the text stays a single line and each byte shows as one
        // character. The length check below relies on that.
        strGarbage += ch == '\r' || ch == '\n' ? 'x' : ch;
    }
    m_pEdit->setPlainText(QString());
    m_pEdit->AppendAtEnd(strGarbage);
    const QString strShown = CLogEdit::ToViewText(strGarbage);
    QCOMPARE(m_pEdit->GetTextLength(), 1 << 20);
    const CLogText &text = m_pEdit->LogText();
    // A row holds at most Columns() characters, so a megabyte needs at least this many rows.
    QVERIFY(text.RowCount() > (1 << 20) / text.Columns() - 1);
    QScrollBar *pBar = m_pEdit->verticalScrollBar();
    // The scroll bar counts rows: its maximum is the top row at which the last one is just in
    // view. With 1000 rows and 12 visible it would be 988.
    QCOMPARE(pBar->maximum(), int(text.RowCount()) - m_pEdit->VisibleRows());
    QCOMPARE(pBar->value(), pBar->maximum());
    QVERIFY(m_pEdit->viewport()->rect().contains(m_pEdit->CharacterRect(m_pEdit->GetTextLength())));
    QVERIFY(!Screen(m_pEdit.get()).isNull());
    QTest::keyClick(m_pEdit.get(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(m_pEdit.get(), Qt::Key_C, Qt::ControlModifier);
    // QVERIFY instead of QCOMPARE, so that a failure doesn't try to print the text.
    QVERIFY(QApplication::clipboard()->text() == strShown);
    QCOMPARE(m_pEdit->Text(1000, 1010), strShown.mid(1000, 10));
}

void TstLogEdit::paintsAsAFreshView_data()
{
    QTest::addColumn<int>("nWidth");
    // Narrow: most lines wrap. Wide: most end well before the edge, where repaints stop.
    QTest::newRow("narrow") << 400;
    QTest::newRow("wide") << 1000;
}

void TstLogEdit::paintsAsAFreshView()
{
    // Flushes move the rows already drawn and paint only what is new; after each of them,
    // with cuts, selections and scrolling back, the screen holds what a view that painted
    // everything at once shows. Neither view has the focus, so neither shows a caret.
    QFETCH(int, nWidth);
    m_pEdit->resize(nWidth, m_pEdit->height());
    m_pEdit->clearFocus();
    CLogEdit fresh;
    // One window is active, the other not; some styles colour a selection by that.
    QPalette pal = m_pEdit->palette();
    // Giving the inactive group the brushes of the active one makes both windows paint in the same
    // colours, whichever of them is active. Otherwise the pictures could differ although the views
    // agree.
    for (int nRole = 0; nRole < QPalette::NColorRoles; ++nRole) {
        const auto role = QPalette::ColorRole(nRole);
        pal.setBrush(QPalette::Inactive, role, pal.brush(QPalette::Active, role));
    }
    m_pEdit->setPalette(pal);
    fresh.setPalette(pal);
    fresh.resize(m_pEdit->size());
    fresh.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fresh));
    fresh.clearFocus();
    CManualClock clock;
    CCommLog log(clock);
    log.SetLogOnScreen(1);
    m_pEdit->setPlainText(QString());
    int nLine = 0;
    int nCuts = 0;
    // The batches have 1 to 7 lines, except for the 300-line bursts at the flushes 3, 11, 19, 27
    // and 35. Small batches let drawn rows move up, while bursts replace the whole screen.
    for (int nFlush = 0; nFlush < 40; ++nFlush) {
        // Now and then a burst, so that later flushes cut the view's front too.
        for (int i = 0; i < (nFlush % 8 == 3 ? 300 : 1 + nFlush % 7); ++i)
            log.WriteLog(
                std::to_string(nLine++) + "RC:\tT" + std::string(size_t(nFlush * 13 % 70), '=') + "\r\n", 1);
        // A line left open, continued by the next flush.
        log.WriteLog("Tx:\xA5", 1);
        const QString strBefore = m_pEdit->toPlainText();
        log.FlushScreenLog(*m_pEdit);
        // Every line starts with a running number, so the first 20 characters change once the
        // front has been cut. At the first flush the earlier text is empty, which any text starts
        // with, so it does not count as a cut.
        if (!m_pEdit->toPlainText().startsWith(strBefore.left(20)))
            ++nCuts;
        if (nFlush % 5 == 0)
            m_pEdit->SetSelection(m_pEdit->GetTextLength() - 200, m_pEdit->GetTextLength() - 3);
        // The periods 5 and 9 differ, so the pictures cover selections and scrolled-back views
        // both apart and, at flush 0, together.
        if (nFlush % 9 == 0)
            m_pEdit->verticalScrollBar()->setValue(m_pEdit->verticalScrollBar()->value() - 3);
        const QImage shown = Screen(m_pEdit.get());

        // Setting the whole text anew makes this view the reference, since it has no rows left
        // over from earlier flushes. The scroll position is copied last, so nothing the selection
        // does to it can remain.
        fresh.setPlainText(m_pEdit->toPlainText());
        QCoreApplication::processEvents(); // the scroll bar shown or hidden, the rows wrapped anew
        fresh.SetSelection(m_pEdit->Anchor(), m_pEdit->Position());
        fresh.verticalScrollBar()->setValue(m_pEdit->verticalScrollBar()->value());
        // The pictures can be compared only when both views start at the same row; a difference is
        // reported here, before it shows up as mere pixels.
        QCOMPARE(fresh.TopRow(), m_pEdit->TopRow());
        QVERIFY2(shown == Screen(&fresh), qPrintable(QStringLiteral("flush %1").arg(nFlush)));
    }
    // Guards the test itself: if the front were hardly ever cut, the comparisons would pass
    // without covering that case.
    QVERIFY(nCuts > 5);
}

void TstLogEdit::selectionIsPaintedOverItsCharacters()
{
    // Blanks are selected from 1 to 4 of "a      b": their cells show the highlight, the
    // blank after them the base colour, at any pixel density.
    m_pEdit->clearFocus();
    m_pEdit->setPlainText(QStringLiteral("a      b"));
    m_pEdit->SetSelection(1, 4);
    // Drawn at the screen's pixel density.
    const QImage image = m_pEdit->viewport()->grab().toImage();
    const qreal dRatio = m_pEdit->devicePixelRatioF();
    QCOMPARE(image.devicePixelRatio(), dRatio);
    QCOMPARE(image.width(), qRound(m_pEdit->viewport()->width() * dRatio));
    // CharacterRect gives logical coordinates while the image has device pixels, so the point is
    // scaled: at a ratio of 1.5 the centre (10, 8) is read at pixel (15, 12). A blank has no glyph
    // there, so the colour is that of the background.
    const auto colourAt = [&](int nPos) {
        const QPoint pt = m_pEdit->CharacterRect(nPos).center();
        return image.pixelColor(int(pt.x() * dRatio), int(pt.y() * dRatio));
    };
    const QPalette pal = m_pEdit->palette();
    QCOMPARE(colourAt(1), pal.color(QPalette::Highlight));
    // The end of a selection is exclusive: 1 to 4 covers the cells 1, 2 and 3, so 3 is the last
    // one highlighted.
    QCOMPARE(colourAt(3), pal.color(QPalette::Highlight));
    QCOMPARE(colourAt(5), pal.color(QPalette::Base));
}

void TstLogEdit::accessibleText()
{
    QAccessibleInterface *pAccessible = QAccessible::queryAccessibleInterface(m_pEdit.get());
    QVERIFY(pAccessible);
    QCOMPARE(pAccessible->role(), QAccessible::EditableText);
    QVERIFY(pAccessible->state().multiLine);
    QCOMPARE(pAccessible->text(QAccessible::Value), QStringLiteral("first line\nsecond line"));
    QAccessibleTextInterface *pText = pAccessible->textInterface();
    QVERIFY(pText);
    // 10 characters, one break and 11 characters make 22: the reader counts positions just as the
    // view does.
    QCOMPARE(pText->characterCount(), 22);
    QCOMPARE(pText->text(6, 17), QStringLiteral("line\nsecond"));

    m_pEdit->SetSelection(11, 17);
    QCOMPARE(pText->selectionCount(), 1);
    int nStart = 0, nEnd = 0;
    pText->selection(0, &nStart, &nEnd);
    QCOMPARE(pText->text(nStart, nEnd), QStringLiteral("second"));
    // The cursor is the moving end of the selection, the second argument of SetSelection, and not
    // its start.
    QCOMPARE(pText->cursorPosition(), 17);
    QString strWord = pText->textAtOffset(13, QAccessible::WordBoundary, &nStart, &nEnd);
    // Trimmed because the piece at a word or line boundary may include the blank or break next to
    // it.
    QCOMPARE(strWord.trimmed(), QStringLiteral("second"));
    QCOMPARE(pText->textAtOffset(3, QAccessible::LineBoundary, &nStart, &nEnd).trimmed(),
             QStringLiteral("first line"));

    // The reader can select, and find a character's place on screen and back.
    pText->setSelection(0, 0, 5);
    QCOMPARE(m_pEdit->SelectedText(), QStringLiteral("first"));
    const QRect rc = pText->characterRect(13);
    QVERIFY(rc.isValid());
    // The point lies one pixel inside the character's cell, so the way from offset to place and
    // back must end at 13 again.
    QCOMPARE(pText->offsetAtPoint(rc.topLeft() + QPoint(1, 1)), 13);

    // Text the log appends is there for the reader too.
    m_pEdit->AppendAtEnd("\r\n0001RA:A\r\n");
    QCOMPARE(pText->characterCount(), m_pEdit->GetTextLength());
    // The reader gets the converted text as well: the appended CR LF ends in a single "\n".
    QVERIFY(pAccessible->text(QAccessible::Value).endsWith(QStringLiteral("0001RA:A\n")));
}

// Supplies main() with the QApplication that widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TstLogEdit)
#include "tst_logedit.moc"
