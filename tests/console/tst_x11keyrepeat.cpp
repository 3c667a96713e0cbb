// A held key on a real X server (Xvfb, started here) with the keys typed through XTEST
// (xdotool): while a console runs, its repeats come as presses alone.

#include "console/pressonlyrepeats.h"
#include "platform/keyrepeat.h"

#include <QApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <memory>

namespace {

QString g_strSkip; // why the X server is not there; empty: it is

// Counts key events as the console's key-down latch takes them.
class CKeyCounter : public QWidget
{
public:
    int m_nPresses = 0;  // every press the server sent
    int m_nAccepted = 0; // presses the latch lets through
    int m_nReleases = 0; // releases not marked as repeats
    bool m_bDown = false;

protected:
    void keyPressEvent(QKeyEvent *pEvent) override
    {
        ++m_nPresses;
        if (!pEvent->isAutoRepeat() && !m_bDown) {
            m_bDown = true;
            ++m_nAccepted;
        }
    }
    void keyReleaseEvent(QKeyEvent *pEvent) override
    {
        if (pEvent->isAutoRepeat())
            return;
        ++m_nReleases;
        m_bDown = false;
    }
};

bool Xdotool(const QStringList &args)
{
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}

} // namespace

class TstX11KeyRepeat : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void flagSetAndRestored();
    void heldKeyIsOnePressAndOneRelease();
};

void TstX11KeyRepeat::init()
{
    if (!g_strSkip.isEmpty())
        QSKIP(qPrintable(g_strSkip));
}

void TstX11KeyRepeat::flagSetAndRestored()
{
    void *pConnection = CPressOnlyRepeats::X11Connection();
    QVERIFY(pConnection);
    QCOMPARE(GetDetectableAutoRepeat(pConnection), 0);
    {
        const CPressOnlyRepeats pressOnly;
        QCOMPARE(GetDetectableAutoRepeat(pConnection), 1);
    }
    QCOMPARE(GetDetectableAutoRepeat(pConnection), 0);
}

void TstX11KeyRepeat::heldKeyIsOnePressAndOneRelease()
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("xdotool is not installed");
    CKeyCounter widget;
    widget.resize(200, 100);
    widget.show();
    widget.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&widget));
    widget.setFocus();
    const CPressOnlyRepeats pressOnly;
    // Repeats quickly from 100 ms on, so a short hold makes many.
    QVERIFY(Xdotool({QStringLiteral("keydown"), QStringLiteral("Down")}));
    // The hold itself, not a wait for a result: the server repeats meanwhile.
    QTest::qWait(1500);
    QVERIFY(Xdotool({QStringLiteral("keyup"), QStringLiteral("Down")}));
    QTRY_VERIFY_WITH_TIMEOUT(widget.m_nReleases >= 1, 10000);
    QTest::qWait(100); // anything still on its way from the server
    QVERIFY2(widget.m_nPresses >= 2, "the server repeated nothing: the hold shows nothing");
    QCOMPARE(widget.m_nAccepted, 1);
    QCOMPARE(widget.m_nReleases, 1);
}

int main(int argc, char **argv)
{
    // An X server of our own on a free display, so no desktop session is touched.
    std::unique_ptr<QProcess> pXvfb;
    const QString strXvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (strXvfb.isEmpty()) {
        g_strSkip = QStringLiteral("Xvfb is not installed");
    } else {
        // Xvfb takes a free display itself and names it once it takes connections: a number
        // found free here could be taken by another run (another suite on the machine)
        // before this server starts, and the two would share one server. Repeats from
        // 100 ms on, 50 a second.
        pXvfb = std::make_unique<QProcess>();
        pXvfb->start(strXvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                               QStringLiteral("tcp"), QStringLiteral("-ardelay"), QStringLiteral("100"),
                               QStringLiteral("-arinterval"), QStringLiteral("20")});
        QByteArray display;
        if (pXvfb->waitForStarted(10000))
            while (!display.contains('\n') && pXvfb->waitForReadyRead(15000))
                display += pXvfb->readAllStandardOutput();
        display = display.trimmed();
        if (!display.isEmpty()) {
            qputenv("DISPLAY", ":" + display);
            qputenv("QT_QPA_PLATFORM", "xcb");
        } else {
            g_strSkip = QStringLiteral("Xvfb did not start");
        }
    }
    int nResult;
    {
        QApplication app(argc, argv);
        TstX11KeyRepeat test;
        nResult = QTest::qExec(&test, argc, argv);
    }
    if (pXvfb) {
        pXvfb->terminate();
        pXvfb->waitForFinished(5000);
    }
    return nResult;
}

#include "tst_x11keyrepeat.moc"
