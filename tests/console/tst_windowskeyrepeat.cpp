// How a held key reaches a window on Windows: repeated WM_KEYDOWN messages with bit 30
// of lParam (the key was already down) and no WM_KEYUP between them. The console's filter
// relies on Qt marking what it makes of them as repeats, from that bit alone.

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>

#include <windows.h>

#include <vector>

namespace {

struct CKeySeen
{
    QEvent::Type type;
    bool bAutoRepeat;
};

class CKeyRecorder : public QWidget
{
public:
    std::vector<CKeySeen> m_seen;

protected:
    void keyPressEvent(QKeyEvent *pEvent) override
    {
        m_seen.push_back({pEvent->type(), pEvent->isAutoRepeat()});
    }
    void keyReleaseEvent(QKeyEvent *pEvent) override
    {
        m_seen.push_back({pEvent->type(), pEvent->isAutoRepeat()});
    }
};

// lParam of a key message for the Down arrow: repeat count 1, its scan code, extended.
LPARAM KeyParam(bool bWasDown, bool bRelease)
{
    LPARAM n = 1 | (LPARAM(0x50) << 16) | (LPARAM(1) << 24);
    if (bWasDown)
        n |= LPARAM(1) << 30;
    if (bRelease)
        n |= LPARAM(1) << 31;
    return n;
}

} // namespace

class TstWindowsKeyRepeat : public QObject
{
    Q_OBJECT
private slots:
    void repeatBitMarksTheRepeats();
};

void TstWindowsKeyRepeat::repeatBitMarksTheRepeats()
{
    CKeyRecorder widget;
    widget.setFocusPolicy(Qt::StrongFocus);
    widget.resize(200, 100);
    widget.show();
    widget.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&widget));
    widget.setFocus();
    const HWND hWnd = reinterpret_cast<HWND>(widget.winId());
    QVERIFY(::PostMessageW(hWnd, WM_KEYDOWN, VK_DOWN, KeyParam(false, false)));
    QVERIFY(::PostMessageW(hWnd, WM_KEYDOWN, VK_DOWN, KeyParam(true, false)));
    QVERIFY(::PostMessageW(hWnd, WM_KEYDOWN, VK_DOWN, KeyParam(true, false)));
    QVERIFY(::PostMessageW(hWnd, WM_KEYUP, VK_DOWN, KeyParam(true, true)));
    // Qt marks each repeat as a release and a press, both flagged; only the first press and
    // the last release are real.
    QTRY_VERIFY_WITH_TIMEOUT(!widget.m_seen.empty() && widget.m_seen.back().type == QEvent::KeyRelease &&
                                 !widget.m_seen.back().bAutoRepeat,
                             10000);
    QVERIFY(widget.m_seen.size() >= 4);
    QCOMPARE(widget.m_seen.front().type, QEvent::KeyPress);
    QVERIFY(!widget.m_seen.front().bAutoRepeat);
    for (size_t i = 1; i + 1 < widget.m_seen.size(); ++i)
        QVERIFY2(widget.m_seen[i].bAutoRepeat, qPrintable(QString::number(i)));
}

int main(int argc, char **argv)
{
    // The platform's own windows: offscreen ones get no key messages.
    qputenv("QT_QPA_PLATFORM", "windows");
    QApplication app(argc, argv);
    TstWindowsKeyRepeat test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windowskeyrepeat.moc"
