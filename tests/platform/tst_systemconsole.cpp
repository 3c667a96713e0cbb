// The console check against a folder standing in for /sys, where a pseudo-terminal plays
// the kernel's console (the host's own console is never touched).

#include "platform/systemconsole.h"
#include "ptypair.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <fstream>

namespace {

std::string DeviceNumbers(const std::string &strPath)
{
    struct stat st
    {
    };
    if (stat(strPath.c_str(), &st) != 0)
        return {};
    return std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
}

void WriteFile(const QString &strPath, const std::string &strText)
{
    QDir().mkpath(QFileInfo(strPath).path());
    std::ofstream(strPath.toStdString()) << strText;
}

} // namespace

class TstSystemConsole : public QObject
{
    Q_OBJECT
private slots:
    void consoleFoundByDeviceNumber_data();
    void consoleFoundByDeviceNumber();
};

void TstSystemConsole::consoleFoundByDeviceNumber_data()
{
    QTest::addColumn<QString>("active");  // the console list; %1 is a name whose dev is the pty's
    QTest::addColumn<QString>("devices"); // "name=numbers" lines for the other names
    QTest::addColumn<QString>("path");    // pty, link (to the pty), file, missing
    QTest::addColumn<bool>("console");

    QTest::newRow("pty listed") << "%1\n"
                                << ""
                                << "pty" << true;
    QTest::newRow("second of two") << "tty0 %1\n"
                                   << "tty0=4:0"
                                   << "pty" << true;
    QTest::newRow("link to the pty") << "%1\n"
                                     << ""
                                     << "link" << true;
    QTest::newRow("other console only") << "tty0\n"
                                        << "tty0=4:0"
                                        << "pty" << false;
    QTest::newRow("no consoles") << ""
                                 << ""
                                 << "pty" << false;
    QTest::newRow("name without dev") << "ttyS9\n"
                                      << ""
                                      << "pty" << false;
    QTest::newRow("regular file") << "%1\n"
                                  << ""
                                  << "file" << false;
    QTest::newRow("missing path") << "%1\n"
                                  << ""
                                  << "missing" << false;
    // A name leading out of the class folder reaches a dev file with the pty's numbers.
    QTest::newRow("name leaving the folder") << "../../x\n"
                                             << ""
                                             << "pty" << false;
}

void TstSystemConsole::consoleFoundByDeviceNumber()
{
    QFETCH(QString, active);
    QFETCH(QString, devices);
    QFETCH(QString, path);
    QFETCH(bool, console);

    CPtyPair pty;
    QVERIFY(pty.IsValid());
    QTemporaryDir sys;
    QVERIFY(sys.isValid());
    const QString strRoot = sys.path() + QStringLiteral("/sys");
    const std::string strNumbers = DeviceNumbers(pty.SlavePath()) + "\n";
    WriteFile(strRoot + QStringLiteral("/class/tty/console/active"),
              active.arg(QStringLiteral("ttyT7")).toStdString());
    WriteFile(strRoot + QStringLiteral("/class/tty/ttyT7/dev"), strNumbers);
    WriteFile(strRoot + QStringLiteral("/x/dev"), strNumbers);
    for (const QString &strLine : devices.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList parts = strLine.split(QLatin1Char('='));
        WriteFile(strRoot + QStringLiteral("/class/tty/") + parts[0] + QStringLiteral("/dev"),
                  parts[1].toStdString() + "\n");
    }

    std::string strPath = pty.SlavePath();
    if (path == QStringLiteral("link")) {
        strPath = sys.path().toStdString() + "/by-id-link";
        QVERIFY(::symlink(pty.SlavePath().c_str(), strPath.c_str()) == 0);
    } else if (path == QStringLiteral("file")) {
        // A regular file has no device numbers, even if st_rdev happens to be 0:0.
        strPath = sys.path().toStdString() + "/plain";
        WriteFile(QString::fromStdString(strPath), "x");
    } else if (path == QStringLiteral("missing")) {
        strPath = sys.path().toStdString() + "/gone";
    }
    QCOMPARE(IsSystemConsole(strPath, strRoot.toStdString()), console);
}

QTEST_MAIN(TstSystemConsole)
#include "tst_systemconsole.moc"
