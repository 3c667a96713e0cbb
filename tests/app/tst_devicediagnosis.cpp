// What the system tells about a device that would not open: its owner, group and mode
// for a refused open, the program holding it for a busy one. Real files and a real
// second process stand in for the device and the other program.

#include "app/failuredetail.h"
#include "platform/devicediagnosis.h"
#include "platform/systemerror.h"
#include "ptypair.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The effective group is checked apart from the list because getgroups need not include it.
bool ProcessInGroup(gid_t gid)
{
    gid_t groups[256];
    const int n = ::getgroups(256, groups);
    for (int i = 0; i < n; ++i)
        if (groups[i] == gid)
            return true;
    return ::getegid() == gid;
}

} // namespace

class TstDeviceDiagnosis : public QObject
{
    Q_OBJECT
private slots:
    void permissionDenied_data();
    void permissionDenied();
    void heldByAnotherProgram();
    void notHeldByAnyone();
    void otherCodesAddNothing();
    void otherNumberingsAreNotErrno();
    void openDetailFallsBackToThePortsWords();
};

// Each row gives the group and mode put on the file, the mode text expected in the answer, and
// whether the advice to join dialout must appear.
void TstDeviceDiagnosis::permissionDenied_data()
{
    QTest::addColumn<QString>("groupName");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("modeText");
    QTest::addColumn<bool>("dialoutHint");
    QTest::newRow("root:root 600") << "root" << 0600 << "-rw------- (0600)" << false;
    QTest::newRow("root:dialout 660") << "dialout" << 0660 << "-rw-rw---- (0660)" << true;
}

void TstDeviceDiagnosis::permissionDenied()
{
    QFETCH(QString, groupName);
    QFETCH(int, mode);
    QFETCH(QString, modeText);
    QFETCH(bool, dialoutHint);
    // getgrnam returns static storage that a later lookup may overwrite, so gr_gid is used only
    // before the diagnosis is called.
    const struct group *pGroup = ::getgrnam(groupName.toLatin1().constData());
    if (!pGroup)
        QSKIP("the group does not exist here");
    // The dialout row expects the usermod advice, which is meant for a process outside that group.
    if (groupName == QLatin1String("dialout") && ProcessInGroup(pGroup->gr_gid))
        QSKIP("the test runs in the dialout group already");
    QTemporaryDir dir;
    const std::string strPath = dir.filePath(QStringLiteral("ttyTEST")).toStdString();
    // One check covers both calls: a failed open gives -1, and closing -1 fails too.
    QVERIFY(::close(::open(strPath.c_str(), O_CREAT | O_WRONLY, 0600)) == 0);
    // A uid of -1 leaves the owner as it is. Without privileges a process can give its file only
    // to a group it belongs to, so the row is skipped when the change is refused.
    if (::chown(strPath.c_str(), static_cast<uid_t>(-1), pGroup->gr_gid) != 0)
        QSKIP("can't give the file to that group");
    // The mode given to open is cut by the umask, while chmod sets it exactly: with a umask of
    // 022, a 0660 passed to open would end up as 0640.
    QCOMPARE(::chmod(strPath.c_str(), static_cast<mode_t>(mode)), 0);

    // No open is refused here. The error is handed in, and the owner, group and mode in the answer
    // must come from the file at strPath.
    const QString strText =
        QString::fromStdString(DiagnosePortOpenFailure(strPath, PlatformError::FromSystem(EACCES)));
    QVERIFY2(strText.startsWith(QStringLiteral("permission denied")), qPrintable(strText));
    QVERIFY2(strText.contains(QStringLiteral("group ") + groupName), qPrintable(strText));
    QVERIFY2(strText.contains(modeText), qPrintable(strText));
    QVERIFY2(strText.contains(QStringLiteral("user ")), qPrintable(strText));
    QCOMPARE(strText.contains(QStringLiteral("sudo usermod -aG dialout")), dialoutHint);
    // EPERM must give the same text as EACCES, word for word.
    QCOMPARE(QString::fromStdString(DiagnosePortOpenFailure(strPath, PlatformError::FromSystem(EPERM))),
             strText);
}

void TstDeviceDiagnosis::heldByAnotherProgram()
{
    const CPtyPair pty;
    QVERIFY(pty.IsValid());
    const QString strPath = QString::fromStdString(pty.SlavePath());
    QProcess holder;
    // The child gets the terminal as its standard input, so sleep holds it open without naming it
    // on its command line.
    holder.setStandardInputFile(strPath);
    holder.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    QVERIFY(holder.waitForStarted());
    // The child has the file open once it runs sleep; /proc shows it from then on.
    const std::string strExpected = "in use by sleep (pid " + std::to_string(holder.processId()) + ")";
    std::string strText;
    // The assignment sits inside the condition, so each retry asks for a new diagnosis instead of
    // testing an old string.
    QTRY_VERIFY_WITH_TIMEOUT((strText = DiagnosePortOpenFailure(
                                  strPath.toStdString(), PlatformError::FromSystem(EBUSY))) == strExpected,
                             3000);

    // Of two programs with the device open, the one holding the lock is named.
    QProcess locker;
    // flock opens the path, locks it and stays as the parent of its own sleep. Both sleeps have
    // the device open as well, so finding just any holder would not be enough to name flock.
    locker.start(QStringLiteral("flock"), {strPath, QStringLiteral("sleep"), QStringLiteral("30")});
    QVERIFY(locker.waitForStarted());
    const std::string strLocker = "in use by flock (pid " + std::to_string(locker.processId()) + ")";
    QTRY_VERIFY_WITH_TIMEOUT((strText = DiagnosePortOpenFailure(
                                  strPath.toStdString(), PlatformError::FromSystem(EBUSY))) == strLocker,
                             3000);
    locker.kill();
    locker.waitForFinished();
    holder.kill();
    holder.waitForFinished();
}

void TstDeviceDiagnosis::notHeldByAnyone()
{
    // Our own descriptor is not "another program".
    QTemporaryDir dir;
    const std::string strPath = dir.filePath(QStringLiteral("ttyFREE")).toStdString();
    // The descriptor stays open during the next check, so this process is a real holder that must
    // be passed over.
    const int fd = ::open(strPath.c_str(), O_CREAT | O_RDWR, 0600);
    QVERIFY(fd >= 0);
    QCOMPARE(DiagnosePortOpenFailure(strPath, PlatformError::FromSystem(EBUSY)),
             std::string("in use by another program"));
    ::close(fd);
    // A busy error keeps its general wording even when the path does not exist, unlike the refused
    // open in otherCodesAddNothing, which gives an empty string.
    QCOMPARE(DiagnosePortOpenFailure("/dev/tolvane-no-such-port", PlatformError::FromSystem(EBUSY)),
             std::string("in use by another program"));
}

void TstDeviceDiagnosis::otherCodesAddNothing()
{
    // /dev/null exists, so the empty answers are due to the error codes and not to a missing path.
    QCOMPARE(DiagnosePortOpenFailure("/dev/null", PlatformError::FromSystem(ENOENT)), std::string());
    QCOMPARE(DiagnosePortOpenFailure("/dev/null", PlatformError::FromSystem(EIO)), std::string());
    // A refused open of a path that is gone has nothing to say about an owner.
    QCOMPARE(DiagnosePortOpenFailure("/dev/tolvane-no-such-port", PlatformError::FromSystem(EACCES)),
             std::string());
}

void TstDeviceDiagnosis::otherNumberingsAreNotErrno()
{
    // Codes of another numbering that happen to equal an errno value (EACCES, ENOENT).
    QTemporaryDir dir;
    const std::string strPath = dir.filePath(QStringLiteral("ttyLOCKED")).toStdString();
    const int fd = ::open(strPath.c_str(), O_CREAT | O_RDWR, 0000);
    QVERIFY(fd >= 0);
    ::close(fd);
    // This shows that the file does yield a text for a system EACCES, so the empty result that
    // follows can only be due to the error's kind.
    QVERIFY(!DiagnosePortOpenFailure(strPath, PlatformError::FromSystem(EACCES)).empty());
    QCOMPARE(DiagnosePortOpenFailure(strPath, PlatformError{PlatformErrorKind::Win32, EACCES}),
             std::string());
    // For a foreign kind only the bare number is given: ENOENT is 2 on Linux, so the text is
    // "error 2" and not "no such device".
    QCOMPARE(DescribePortError(PlatformError{PlatformErrorKind::Win32, ENOENT}, "open"),
             "error " + std::to_string(ENOENT));
    QCOMPARE(DescribePortError(PlatformError{PlatformErrorKind::Network, ENOENT}, "open"),
             "error " + std::to_string(ENOENT));
    QCOMPARE(DescribePortError(PlatformError::FromSystem(ENOENT), "open"), std::string("no such device"));
    QVERIFY(!(PlatformError{PlatformErrorKind::Win32, ENOENT}.Is(SYSERR_NOT_FOUND)));
    QVERIFY(PlatformError::FromSystem(ENOENT).Is(SYSERR_NOT_FOUND));
}

void TstDeviceDiagnosis::openDetailFallsBackToThePortsWords()
{
    CPortError error;
    // The path does not exist, so the diagnosis for EACCES is empty and the detail is built from
    // the path and strReason.
    error.strPath = "/dev/tolvane-no-such-port";
    error.strCall = "open";
    error.sysError = PlatformError::FromSystem(EACCES);
    error.strReason = "permission denied";
    QCOMPARE(PortOpenFailureDetail(error), std::string("/dev/tolvane-no-such-port: permission denied"));
    // Only the open itself is judged by owner and holder.
    error.strPath = "/dev/null";
    // With "open" as the call, EBUSY would be worded as "in use by another program". Getting the
    // plain "busy" back shows that strCall decides.
    error.strCall = "configure";
    error.sysError = PlatformError::FromSystem(EBUSY);
    error.strReason = "busy";
    QCOMPARE(PortOpenFailureDetail(error), std::string("/dev/null: busy"));
}

QTEST_MAIN(TstDeviceDiagnosis)
#include "tst_devicediagnosis.moc"
