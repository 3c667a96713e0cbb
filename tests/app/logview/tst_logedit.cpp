#include "app/logview/logedit.h"
#include "app/logview/logfindbar.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFontInfo>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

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

private:
    std::unique_ptr<CLogEdit> m_pEdit;
};

void TstLogEdit::init()
{
    m_pEdit = std::make_unique<CLogEdit>();
    m_pEdit->resize(400, 200);
    m_pEdit->setPlainText(QStringLiteral("first line\nsecond line"));
    m_pEdit->show();
    m_pEdit->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_pEdit.get()));
    m_pEdit->setFocus();
    QApplication::clipboard()->setText(QStringLiteral("clip"));
}

void TstLogEdit::cleanup()
{
    m_pEdit.reset();
}

void TstLogEdit::typedCharactersChangeNothing_data()
{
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

    QTextCursor cursor = m_pEdit->textCursor();
    cursor.setPosition(5);
    m_pEdit->setTextCursor(cursor);
    const QString strBefore = m_pEdit->toPlainText();

    QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
    QApplication::sendEvent(m_pEdit.get(), &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::KeyboardModifiers(modifiers), text);
    QApplication::sendEvent(m_pEdit.get(), &release);

    QCOMPARE(m_pEdit->toPlainText(), strBefore);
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
    QTextCursor cursor = m_pEdit->textCursor();
    cursor.setPosition(0);
    cursor.setPosition(5, QTextCursor::KeepAnchor);
    m_pEdit->setTextCursor(cursor);
    QTest::keyClick(m_pEdit.get(), Qt::Key_Delete);
    cursor.setPosition(0);
    cursor.setPosition(3, QTextCursor::KeepAnchor);
    m_pEdit->setTextCursor(cursor);
    const QString strBefore = m_pEdit->toPlainText();
    // Nor may the key reach a window shortcut that happens to carry it.
    QAction action;
    action.setShortcut(QKeySequence(QKeyCombination(Qt::KeyboardModifiers(modifiers), Qt::Key(key))));
    m_pEdit->addAction(&action);
    QSignalSpy triggered(&action, &QAction::triggered);

    QTest::keyClick(m_pEdit.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    QCOMPARE(m_pEdit->toPlainText(), strBefore);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("clip"));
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

    QTextCursor cursor = m_pEdit->textCursor();
    cursor.setPosition(6);
    cursor.setPosition(10, QTextCursor::KeepAnchor);
    m_pEdit->setTextCursor(cursor);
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
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("backward");
    QTest::addColumn<QList<int>>("starts"); // selection start after each find; -1 none
    // The log: "Tx:QZX\nRA:A\ntx:qzx\nRA:A"
    QTest::newRow("next, wrapping") << "QZX" << false << false << QList<int>{3, 15, 3};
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
        QTest::keyClick(pBar->FindField(), Qt::Key_Return, backward ? Qt::ShiftModifier : Qt::NoModifier);
        const QTextCursor cursor = m_pEdit->textCursor();
        if (nStart < 0) {
            QVERIFY(!cursor.hasSelection());
        } else {
            QCOMPARE(cursor.selectionStart(), nStart);
            QCOMPARE(cursor.selectedText().compare(text, matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive),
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
    QVERIFY(m_pEdit->hasFocus());
    // Open again; Escape in the view closes it as well.
    QTest::keyClick(m_pEdit.get(), Qt::Key_F, Qt::ControlModifier);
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
    QTest::newRow("end") << int(Qt::Key_End) << int(Qt::NoModifier) << 10 << 10 << strAll;
    QTest::newRow("down") << int(Qt::Key_Down) << int(Qt::NoModifier) << 13 << 13 << strAll;
    QTest::newRow("shift+right selects") << int(Qt::Key_Right) << int(Qt::ShiftModifier) << 2 << 3 << strAll;
    QTest::newRow("shift+end selects") << int(Qt::Key_End) << int(Qt::ShiftModifier) << 2 << 10 << strAll;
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

    QTextCursor cursor = m_pEdit->textCursor();
    cursor.setPosition(2);
    m_pEdit->setTextCursor(cursor);
    QTest::keyClick(m_pEdit.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    QCOMPARE(m_pEdit->textCursor().anchor(), anchor);
    QCOMPARE(m_pEdit->textCursor().position(), position);
    QCOMPARE(m_pEdit->toPlainText(), text);
}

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
    QTest::newRow("cr cr lf") << QByteArray("a\r\r\nb") << QStringLiteral("a\n\nb");
    QTest::newRow("lf cr") << QByteArray("a\n\rb") << QStringLiteral("a\n\nb");
}

void TstLogEdit::lineEnds()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    m_pEdit->setPlainText(QString());
    m_pEdit->AppendAtEnd(bytes.toStdString());
    QCOMPARE(m_pEdit->toPlainText(), shown);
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
    while (strFill.size() / 11 * 10 < size_t(LOG_VIEW_LIMIT))
        strFill += "0000RC:ab\r\n";
    m_pEdit->AppendAtEnd(strFill);
    const QString strShown = m_pEdit->toPlainText();
    QVERIFY(m_pEdit->GetTextLength() >= LOG_VIEW_LIMIT);
    QCOMPARE(m_pEdit->GetTextLength(), int(strShown.size()));

    log.WriteLog("9999RA:A\r\n", 1);
    log.FlushScreenLog(*m_pEdit);

    QCOMPARE(m_pEdit->toPlainText(), strShown.mid(LOG_VIEW_CUT) + QStringLiteral("9999RA:A\n"));
}

void TstLogEdit::appendGoesToEndAndScrolls()
{
    std::string strLines;
    for (int i = 0; i < 200; ++i)
        strLines += "0000RC:line\r\n";
    m_pEdit->AppendAtEnd(strLines);
    QTextCursor cursor = m_pEdit->textCursor();
    cursor.setPosition(0);
    cursor.setPosition(4, QTextCursor::KeepAnchor);
    m_pEdit->setTextCursor(cursor);
    m_pEdit->verticalScrollBar()->setValue(0);

    m_pEdit->AppendAtEnd("0001RA:A\r\n");

    QCOMPARE(m_pEdit->textCursor().position(), m_pEdit->GetTextLength());
    QVERIFY(!m_pEdit->textCursor().hasSelection());
    QCOMPARE(m_pEdit->verticalScrollBar()->value(), m_pEdit->verticalScrollBar()->maximum());
    QVERIFY(m_pEdit->verticalScrollBar()->maximum() > 0);
    QVERIFY(!m_pEdit->document()->isUndoAvailable());
}

void TstLogEdit::linesBeforeClearScreenAppearAtNextFlush()
{
    CManualClock clock;
    CCommLog log(clock);
    log.SetLogOnScreen(1);
    log.WriteLog("0001RC:T1\r\n", 1);
    m_pEdit->setPlainText(QString());
    log.WriteLog("0002RA:A\r\n", 1);
    log.FlushScreenLog(*m_pEdit);
    QCOMPARE(m_pEdit->toPlainText(), QStringLiteral("0001RC:T1\n0002RA:A\n"));
}

void TstLogEdit::appearance()
{
    const QFontInfo info(m_pEdit->font());
    QVERIFY2(info.fixedPitch(), qPrintable(info.family()));
    QCOMPARE(info.pointSize(), 11);
    QCOMPARE(m_pEdit->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QCOMPARE(m_pEdit->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(m_pEdit->frameShadow(), QFrame::Sunken);
    QVERIFY(!m_pEdit->isReadOnly());
}

QTEST_MAIN(TstLogEdit)
#include "tst_logedit.moc"
