// The console dialog's silence notice.

#include "console_fixture.h"

#include "console/chargridview.h"

#include <QAccessible>
#include <QtTest>

namespace {

// The tests compare this with Notice() exactly, so it must match the dialog's text letter for
// letter.
const QString NO_ANSWER = QStringLiteral("the device does not answer");

} // namespace

class TstDeviceConfigDlg : public QObject
{
    Q_OBJECT
private slots:
    void silentDevice_data();
    void silentDevice();
    void screenCommandEndsTheNotice();
};

void TstDeviceConfigDlg::silentDevice_data()
{
    QTest::addColumn<bool>("keys");
    QTest::addColumn<int>("timeouts");
    QTest::addColumn<int>("waitMs");
    QTest::addColumn<bool>("notice");
    QTest::newRow("keys, time-outs, long enough") << true << 1 << 4000 << true;
    QTest::newRow("not long enough") << true << 1 << 3999 << false;
    QTest::newRow("replies came") << true << 0 << 10000 << false;
    QTest::newRow("no keys sent") << false << 1 << 10000 << false;
}

// The wait runs from the first key. With 4000 ms the clock advances 2000 ms, a second key comes,
// then another 2000 ms pass: the notice is due because the first key is 4000 ms old, although the
// second is only 2000 ms old.
void TstDeviceConfigDlg::silentDevice()
{
    QFETCH(bool, keys);
    QFETCH(int, timeouts);
    QFETCH(int, waitMs);
    QFETCH(bool, notice);
    CConsoleFixture f;
    f.clock.Set(1000);
    if (keys)
        f.PressKey();
    f.clock.Advance(waitMs / 2);
    if (keys)
        f.PressKey(); // a later key does not restart the wait
    f.link.SetReplyTimeouts(timeouts);
    // Adding the remainder and not a second half keeps odd waits exact: 3999 splits into 1999 and
    // 2000.
    f.clock.Advance(waitMs - waitMs / 2);
    f.dlg.CheckDeviceSilence();
    QCOMPARE(f.dlg.GridView()->Notice(), notice ? NO_ANSWER : QString());
    QAccessibleInterface *pAccessible = QAccessible::queryAccessibleInterface(f.dlg.GridView());
    // The accessible description has to follow the notice, also when that is empty, so that a
    // screen reader gets what the view shows.
    QCOMPARE(pAccessible->text(QAccessible::Description), f.dlg.GridView()->Notice());
}

void TstDeviceConfigDlg::screenCommandEndsTheNotice()
{
    CConsoleFixture f;
    f.PressKey();
    f.link.SetReplyTimeouts(2);
    f.clock.Advance(5000);
    f.dlg.CheckDeviceSilence();
    QCOMPARE(f.dlg.GridView()->Notice(), NO_ANSWER);

    std::string strReply = "U";
    // The time-out count is still 2 here, so it is the command itself that ends the notice and
    // forgets the earlier key.
    f.dlg.OnDeviceCommand("QZS", strReply);
    QCOMPARE(f.dlg.GridView()->Notice(), QString());
    f.clock.Advance(5000);
    f.dlg.CheckDeviceSilence(); // no key since the command
    QCOMPARE(f.dlg.GridView()->Notice(), QString());

    // A reply line (the time-outs reset) takes it away too.
    f.PressKey();
    f.clock.Advance(5000);
    f.dlg.CheckDeviceSilence();
    QCOMPARE(f.dlg.GridView()->Notice(), NO_ANSWER);
    f.link.SetReplyTimeouts(0);
    // No screen command has come since the last key, so the count of 0 alone must clear the text
    // at the next check.
    f.dlg.CheckDeviceSilence();
    QCOMPARE(f.dlg.GridView()->Notice(), QString());
}

QTEST_MAIN(TstDeviceConfigDlg)
#include "tst_deviceconfigdlg.moc"
