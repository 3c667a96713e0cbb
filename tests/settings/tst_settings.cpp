/*
 * Puts settings files on disk, has them loaded into a CSerialPort and three plain variables, saves
 * the values again and looks at the resulting file. Further tests cover saves that fail, paths
 * that are no regular settings file, the place where the file is looked for, the device that
 * belongs to a port number, and the separate key for reconnecting. The table tests for loading
 * start from the odd values in CValues, so that a kept value can be told from a default. A test
 * that changes the environment puts it back itself, since the tests share one process.
 */
#include "filesizelimit.h"
#include "link/serialport.h"
#include "platform/processsignals.h"
#include "settings/profilefile.h"
#include "settings/settings.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Takes the values as text, so that a test can pass an empty one. The keys stand in the order in
// which they are loaded, which matters in the rows where an empty value stops the loading.
QByteArray Ini(const QByteArray &port, const QByteArray &handshake, const QByteArray &init,
               const QByteArray &addInfos, const QByteArray &onScreen, const QByteArray &letterSize)
{
    return "[COM]\nPort=" + port + "\nHandshake=" + handshake + "\nInit=" + init +
           "\n[Other]\nLog add infos=" + addInfos + "\nlist seriell comm=" + onScreen +
           "\nLettersize=" + letterSize + "\n";
}

// The six values as read back from the file, in the order of the file.
QStringList SavedValues(const std::string &strPath)
{
    QStringList values;
    // A key that is absent gives <missing> and so can't be confused with one that has an empty
    // value.
    for (const CSettingKey &key : SettingKeys()) {
        std::string strValue;
        values << (GetProfileValue(key.pszSection, key.pszKey, strValue, strPath)
                       ? QString::fromStdString(strValue)
                       : QStringLiteral("<missing>"));
    }
    return values;
}

// Values before reading; none equals a default, so a key that is wrongly skipped or
// wrongly applied shows.
struct CValues
{
    // The index counts from 0 and the file from 1, so an index of 4 that was kept is saved as
    // Port=5.
    int nPortIndex = 4;
    int nHandshake = 2;
    std::string strLine = "19200,O,7,2";
    // 7 and 5 are not values a switch would have; when they turn up in the saved file, the load
    // has left the variable alone.
    int bLogAddInfos = 7;
    int bLogOnScreen = 5;
    int nLetterSize = 22;
};

} // namespace

class TstSettings : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    std::string m_strIni;

    // Sets the port's share of the values before a load; the other three are handed to
    // LoadSettings from v itself. SetLineSettings returns 1 for a line it accepts.
    void Prepare(CSerialPort &port, const CValues &v)
    {
        port.SetPortIndex(v.nPortIndex);
        port.SetHandshake(v.nHandshake);
        QCOMPARE(port.SetLineSettings(v.strLine), 1);
    }

private slots:
    // As the program does first thing: a write over the size limit fails instead.
    void initTestCase() { IgnoreFileSizeSignal(); }
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_strIni = QDir(m_dir.path()).filePath("tolvane.ini").toStdString();
        QFile::remove(QString::fromStdString(m_strIni));
        // notAFile() can leave a folder under this name, which QFile::remove() doesn't take away.
        // rmdir() does, and merely fails where there is no folder.
        QDir(m_dir.path()).rmdir("tolvane.ini");
    }

    void loadAndSave_data();
    void loadAndSave();
    void rateOutsideLimits_data();
    void rateOutsideLimits();
    void newFileHoldsAllSixKeys();
    void failedSaveKeepsFile();
    void saveWritesFileOnce();
    void sizeLimitFailsTheSave();
    void notAFile_data();
    void notAFile();
    void saveKeepsForeignContent();
    void exeDirectory_data();
    void exeDirectory();
    void settingsPath();
    void settingsPathFallback();
    void installedProgramUsesConfigFolder();
    void saveCreatesSettingsFolder();
    void devicePath_data();
    void devicePath();
    void devicePathFollowsEdits();
    void reconnectKey_data();
    void reconnectKey();
};

// The column result is the return value of LoadSettings, and the columns up to letterSize are the
// state after loading. saved is what a save straight after it must leave in the file, in the order
// Port, Handshake, Init, Log add infos, list seriell comm, Lettersize.
void TstSettings::loadAndSave_data()
{
    QTest::addColumn<bool>("hasFile");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("portIndex");
    QTest::addColumn<int>("handshake");
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("addInfos");
    QTest::addColumn<int>("onScreen");
    QTest::addColumn<int>("letterSize");
    QTest::addColumn<QStringList>("saved");

    const QStringList defaults{"1", "0", "57600,N,8,1", "1", "0", "18"};
    QTest::newRow("no file") << false << QByteArray() << 1 << 0 << 0 << "57600,N,8,1" << 1 << 0 << 18
                             << defaults;
    QTest::newRow("empty file") << true << QByteArray() << 1 << 0 << 0 << "57600,N,8,1" << 1 << 0 << 18
                                << defaults;
    QTest::newRow("port 10") << true << QByteArray("[COM]\nPort=10\n") << 1 << 9 << 0 << "57600,N,8,1" << 1
                             << 0 << 18 << QStringList{"10", "0", "57600,N,8,1", "1", "0", "18"};
    QTest::newRow("port 3") << true << QByteArray("[com]\nport = 3\n") << 1 << 2 << 0 << "57600,N,8,1" << 1
                            << 0 << 18 << QStringList{"3", "0", "57600,N,8,1", "1", "0", "18"};
    // COM2 doesn't start with a number and counts as 0, which gives index -1 and is saved as
    // Port=0. Port 1 is the default for a missing key, not for an unreadable one.
    QTest::newRow("port not a number")
        << true << QByteArray("[COM]\nPort=COM2\n") << 1 << -1 << 0 << "57600,N,8,1" << 1 << 0 << 18
        << QStringList{"0", "0", "57600,N,8,1", "1", "0", "18"};
    // An empty value stops at once: everything keeps what it had before reading.
    QTest::newRow("port empty") << true << Ini("", "3", "9600,e,7,2", "0", "1", "25") << 0 << 4 << 2
                                << "19200,O,7,2" << 7 << 5 << 22
                                << QStringList{"5", "2", "19200,O,7,2", "7", "5", "22"};
    QTest::newRow("handshake 3") << true << QByteArray("[COM]\nHandshake=3\n") << 1 << 0 << 3 << "57600,N,8,1"
                                 << 1 << 0 << 18 << QStringList{"1", "3", "57600,N,8,1", "1", "0", "18"};
    // 3 in the row above is taken as it is; 9 is not accepted and becomes 0, the same as with no
    // key at all.
    QTest::newRow("handshake 9") << true << QByteArray("[COM]\nHandshake=9\n") << 1 << 0 << 0 << "57600,N,8,1"
                                 << 1 << 0 << 18 << defaults;
    // The port refuses a line without commas and keeps the 19200,O,7,2 set before loading, not the
    // default 57600,N,8,1. Loading goes on all the same: the result is 1 and the later keys get
    // their defaults.
    QTest::newRow("init without commas")
        << true << QByteArray("[COM]\nInit=57600\n") << 1 << 0 << 0 << "19200,O,7,2" << 1 << 0 << 18
        << QStringList{"1", "0", "19200,O,7,2", "1", "0", "18"};
    QTest::newRow("init 9600,e,7,2") << true << QByteArray("[COM]\nInit=9600,e,7,2\n") << 1 << 0 << 0
                                     << "9600,E,7,2" << 1 << 0 << 18
                                     << QStringList{"1", "0", "9600,E,7,2", "1", "0", "18"};
    QTest::newRow("log switches") << true << QByteArray("[Other]\nLog add infos=0\nlist seriell comm=1\n")
                                  << 1 << 0 << 0 << "57600,N,8,1" << 0 << 1 << 18
                                  << QStringList{"1", "0", "57600,N,8,1", "0", "1", "18"};
    // The size is held between 8 and 30: 4 is raised to 8, and 99 in the next row is lowered to
    // 30.
    QTest::newRow("letter size 4") << true << QByteArray("[Other]\nLettersize=4\n") << 1 << 0 << 0
                                   << "57600,N,8,1" << 1 << 0 << 8
                                   << QStringList{"1", "0", "57600,N,8,1", "1", "0", "8"};
    QTest::newRow("letter size 99") << true << QByteArray("[Other]\nLettersize=99\n") << 1 << 0 << 0
                                    << "57600,N,8,1" << 1 << 0 << 30
                                    << QStringList{"1", "0", "57600,N,8,1", "1", "0", "30"};
    // abc counts as 0 and is then raised to 8; the default 18 is for a missing key.
    QTest::newRow("letter size abc") << true << QByteArray("[Other]\nLettersize=abc\n") << 1 << 0 << 0
                                     << "57600,N,8,1" << 1 << 0 << 8
                                     << QStringList{"1", "0", "57600,N,8,1", "1", "0", "8"};
    // The number at the start is used, sign included, and what follows is ignored, so +25pt gives
    // 25.
    QTest::newRow("letter size 25pt")
        << true << QByteArray("[Other]\nLettersize=+25pt\n") << 1 << 0 << 0 << "57600,N,8,1" << 1 << 0 << 25
        << QStringList{"1", "0", "57600,N,8,1", "1", "0", "25"};
    // Cut to 29 characters before it is read: the final 5 is lost.
    QTest::newRow("value over 29 characters")
        << true << QByteArray("[Other]\nLettersize=" + QByteArray(28, '0') + "25\n") << 1 << 0 << 0
        << "57600,N,8,1" << 1 << 0 << 8 << QStringList{"1", "0", "57600,N,8,1", "1", "0", "8"};
    // Lettersize is loaded last, so the five values before it have been applied when the empty one
    // stops the loading. The result is 0, and only the size keeps its 22.
    QTest::newRow("letter size empty")
        << true << Ini("3", "1", "9600,e,7,2", "0", "1", "") << 0 << 2 << 1 << "9600,E,7,2" << 0 << 1 << 22
        << QStringList{"3", "1", "9600,E,7,2", "0", "1", "22"};
    // Init comes third: Port and Handshake are taken from the file, while the line settings and
    // the three values after them stay as they were, although the file has 0, 1 and 25 for those
    // three.
    QTest::newRow("init empty") << true << Ini("3", "1", "", "0", "1", "25") << 0 << 2 << 1 << "19200,O,7,2"
                                << 7 << 5 << 22 << QStringList{"3", "1", "19200,O,7,2", "7", "5", "22"};
}

void TstSettings::loadAndSave()
{
    QFETCH(bool, hasFile);
    QFETCH(QByteArray, content);
    QFETCH(int, result);
    QFETCH(int, portIndex);
    QFETCH(int, handshake);
    QFETCH(QString, line);
    QFETCH(int, addInfos);
    QFETCH(int, onScreen);
    QFETCH(int, letterSize);
    QFETCH(QStringList, saved);
    if (hasFile)
        WriteFile(QString::fromStdString(m_strIni), content);

    CSerialPort port;
    CValues v;
    Prepare(port, v);
    // The results come back in port and in the three variables of v, which are therefore compared
    // one by one below.
    QCOMPARE(LoadSettings(m_strIni, port, v.bLogAddInfos, v.bLogOnScreen, v.nLetterSize), result);
    QCOMPARE(port.GetPortIndex(), portIndex);
    QCOMPARE(port.GetHandshake(), handshake);
    QCOMPARE(QString::fromStdString(port.GetLineSettings()), line);
    QCOMPARE(v.bLogAddInfos, addInfos);
    QCOMPARE(v.bLogOnScreen, onScreen);
    QCOMPARE(v.nLetterSize, letterSize);

    // Saved to the path that was loaded, so keys already in the file are replaced and missing ones
    // added. Port=10 is loaded as index 9 and must be 10 again in the file, which checks the step
    // of one in both directions.
    SaveSettings(m_strIni, port, v.bLogAddInfos, v.bLogOnScreen, v.nLetterSize);
    QCOMPARE(SavedValues(m_strIni), saved);
}

void TstSettings::rateOutsideLimits_data()
{
    QTest::addColumn<QByteArray>("init");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("noted"); // the file's rate as the note names it; empty: no note
    // Read with the leading number and wrapping as before; only what then lies outside the
    // limits gives way, and the other fields stay as the file has them.
    QTest::newRow("minus one") << QByteArray("-1,N,8,1") << "57600,N,8,1"
                               << "-1";
    // 4000000000 is too large for a signed 32-bit number and, taken as an unsigned one, far above
    // 12000000. Only the rate is replaced; E,7,2 stays from the file.
    QTest::newRow("over 32 bits") << QByteArray("4000000000,E,7,2") << "57600,E,7,2"
                                  << "4000000000";
    QTest::newRow("twenty digits") << QByteArray("99999999999999999999,N,8,1") << "57600,N,8,1"
                                   << "99999999999999999999";
    // The blanks around the number are not part of the note, which names the rate as 0.
    QTest::newRow("zero") << QByteArray(" 0 ,O,8,1") << "57600,O,8,1"
                          << "0";
    // 49 and 12000001 lie one step outside the limits. 50 and 12000000 in the rows after them are
    // the limits themselves and are accepted without a note.
    QTest::newRow("below") << QByteArray("49,N,8,1") << "57600,N,8,1"
                           << "49";
    QTest::newRow("above") << QByteArray("12000001,N,8,1") << "57600,N,8,1"
                           << "12000001";
    QTest::newRow("lowest") << QByteArray("50,N,8,1") << "50,N,8,1"
                            << "";
    QTest::newRow("highest") << QByteArray("12000000,N,8,1") << "12000000,N,8,1"
                             << "";
    // 4294976896 is 4294967296 + 9600, so 9600 is left in 32 bits. The limits are applied to that
    // result, which is why there is no note.
    QTest::newRow("wraps into the limits") << QByteArray("4294976896,N,8,1") << "9600,N,8,1"
                                           << "";
    // An unknown parity letter is read as N. The note is about the rate alone and stays empty.
    QTest::newRow("other parity letter") << QByteArray("9600,Z,8,1") << "9600,N,8,1"
                                         << "";
}

void TstSettings::rateOutsideLimits()
{
    QFETCH(QByteArray, init);
    QFETCH(QString, line);
    QFETCH(QString, noted);
    WriteFile(QString::fromStdString(m_strIni), "[COM]\nInit=" + init + "\n");
    CSerialPort port;
    CValues v;
    Prepare(port, v);
    // Text from an earlier call must not survive: where there is nothing to report, LoadSettings
    // has to clear the note.
    std::string strNote = "left from before";
    QCOMPARE(LoadSettings(m_strIni, port, v.bLogAddInfos, v.bLogOnScreen, v.nLetterSize, &strNote), 1);
    QCOMPARE(QString::fromStdString(port.GetLineSettings()), line);
    // The number in the DCB must agree with the first field of the text line, so a replaced rate
    // has to show in both.
    QCOMPARE(port.GetDcb().BaudRate, line.section(',', 0, 0).toUInt());
    if (noted.isEmpty())
        QCOMPARE(strNote, std::string());
    else
        QCOMPARE(QString::fromStdString(strNote),
                 "the settings file's baud rate " + noted + " is not usable (50 to 12000000), 57600 is used");
    SaveSettings(m_strIni, port, v.bLogAddInfos, v.bLogOnScreen, v.nLetterSize);
    // Position 2 is Init. The replacement goes into the file, so the next load finds a usable rate
    // there and has nothing to note.
    QCOMPARE(SavedValues(m_strIni).at(2), line);
}

void TstSettings::newFileHoldsAllSixKeys()
{
    CSerialPort port;
    DCB dcb = port.GetDcb();
    dcb.BaudRate = 57600;
    port.SetDcb(dcb);
    int bLogAddInfos = 1, bLogOnScreen = 0, nLetterSize = 18;
    // There is no file yet, and the result is still 1. The save below creates it, and its text is
    // compared whole, which also fixes the order, the spelling of the keys and the LF line ends.
    QCOMPARE(LoadSettings(m_strIni, port, bLogAddInfos, bLogOnScreen, nLetterSize), 1);
    SaveSettings(m_strIni, port, bLogAddInfos, bLogOnScreen, nLetterSize);
    QCOMPARE(ReadFile(QString::fromStdString(m_strIni)), QByteArray("[COM]\n"
                                                                    "Port=1\n"
                                                                    "Handshake=0\n"
                                                                    "Init=57600,N,8,1\n"
                                                                    "[Other]\n"
                                                                    "Log add infos=1\n"
                                                                    "list seriell comm=0\n"
                                                                    "Lettersize=18\n"));
}

void TstSettings::failedSaveKeepsFile()
{
    // The file may not grow: Port and Handshake would fit, the longer Init does not. The
    // save fails as a whole, says why, and leaves the file and its folder as they were.
    const QString strPath = QString::fromStdString(m_strIni);
    const QByteArray old = Ini("5", "2", "1200,N,8,1", "0", "1", "25");
    WriteFile(strPath, old);

    CSerialPort port;
    QCOMPARE(port.SetLineSettings("57600,n,8,1"), 1);
    std::string strReason;
    int nResult = -1;
    {
        // The old text has 99 bytes. Of the new values only Init differs in length, as 57600 has
        // one digit more than 1200, so the new text needs 100 bytes and runs over the limit by
        // one.
        const CFileSizeLimit limit(static_cast<size_t>(old.size()));
        QVERIFY(limit.IsSet());
        nResult = SaveSettings(m_strIni, port, 1, 0, 18, &strReason);
    }

    QCOMPARE(nResult, 0);
    QVERIFY2(strReason.find(m_strIni) != std::string::npos, strReason.c_str());
    QCOMPARE(ReadFile(strPath), old);
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"tolvane.ini"});
}

void TstSettings::saveWritesFileOnce()
{
    // A large file is written once at exit, not once for each of the six keys.
    WriteFile(QString::fromStdString(m_strIni), "[Other]\nLettersize=12\n");
    // The watch begins after the starting file has been written, so only the save is counted.
    // IN_NONBLOCK lets the reading loop end when no events are left instead of waiting for more.
    const int fdWatch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(fdWatch >= 0);
    QVERIFY(inotify_add_watch(fdWatch, QFile::encodeName(m_dir.path()).constData(),
                              IN_CLOSE_WRITE | IN_MOVED_TO) >= 0);
    CSerialPort port;
    QCOMPARE(SaveSettings(m_strIni, port, 1, 0, 18), 1);

    int nClosedAfterWrite = 0;
    int nMovedIn = 0;
    // The bytes are read as inotify_event structures below, so the buffer must be aligned like
    // one.
    alignas(inotify_event) char buf[4096];
    ssize_t n;
    while ((n = read(fdWatch, buf, sizeof buf)) > 0) {
        for (char *p = buf; p < buf + n;) {
            const auto *pEvent = reinterpret_cast<const inotify_event *>(p);
            nClosedAfterWrite += (pEvent->mask & IN_CLOSE_WRITE) != 0;
            nMovedIn += (pEvent->mask & IN_MOVED_TO) != 0;
            // Events differ in length: the fixed part is followed by len bytes for the file name,
            // and the next event starts after both.
            p += sizeof(inotify_event) + pEvent->len;
        }
    }
    close(fdWatch);
    // One file closed after writing and one name moved into place: the whole text goes to a
    // temporary file, which then replaces the old one. A save that went key by key would raise
    // both counts.
    QCOMPARE(nClosedAfterWrite, 1);
    QCOMPARE(nMovedIn, 1);
    // 9600,N,8,1 is what a fresh CSerialPort holds; no load took place here that would have
    // brought the default 57600.
    QCOMPARE(SavedValues(m_strIni), (QStringList{"1", "0", "9600,N,8,1", "1", "0", "18"}));
}

void TstSettings::sizeLimitFailsTheSave()
{
    // Under a file size limit the system sends a signal that ends a program by default;
    // with the program's own answer to it the save fails like any other, with no
    // temporary file left.
    const QString strPath = QString::fromStdString(m_strIni);
    const QByteArray old = Ini("5", "2", "1200,N,8,1", "0", "1", "25");
    WriteFile(strPath, old);
    // The signal and the limit are changed in a child process, so that a signal that does end it
    // doesn't take the remaining tests along, and the parent's limit stays as it is.
    const pid_t pid = fork();
    QVERIFY(pid >= 0);
    if (pid == 0) {
        // initTestCase() has already had the signal ignored, and a child inherits that. It is set
        // back to the default first, so that only the call on the next line can keep the child
        // alive.
        std::signal(SIGXFSZ, SIG_DFL);
        IgnoreFileSizeSignal();
        rlimit small = {};
        getrlimit(RLIMIT_FSIZE, &small);
        small.rlim_cur = static_cast<rlim_t>(old.size());
        setrlimit(RLIMIT_FSIZE, &small);
        CSerialPort port;
        port.SetLineSettings("57600,n,8,1");
        // Exit code 0 means that the save was refused, as it should be. _exit() ends the child on
        // the spot, without running exit handlers and without writing out buffered output copied
        // from the parent a second time.
        _exit(SaveSettings(m_strIni, port, 1, 0, 18) == 0 ? 0 : 1);
    }
    int nStatus = 0;
    QCOMPARE(waitpid(pid, &nStatus, 0), pid);
    // If the signal did end the child, WIFEXITED is false and the message names the signal. This
    // comes before the next check because WEXITSTATUS means something only after a normal exit.
    QVERIFY2(WIFEXITED(nStatus), WIFSIGNALED(nStatus) ? strsignal(WTERMSIG(nStatus)) : "stopped");
    QCOMPARE(WEXITSTATUS(nStatus), 0);
    QCOMPARE(ReadFile(strPath), old);
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"tolvane.ini"});
}

void TstSettings::notAFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("fifo") << "fifo";
    QTest::newRow("link to /dev/zero") << "zero";
    QTest::newRow("folder") << "folder";
    QTest::newRow("file over 256 MB") << "large";
}

void TstSettings::notAFile()
{
    // What is not a settings file reads as no file (the defaults) at once, without
    // blocking and without reading it whole; it is not replaced at exit either.
    QFETCH(QString, kind);
    const QByteArray path = QFile::encodeName(QString::fromStdString(m_strIni));
    if (kind == "fifo") {
        QCOMPARE(mkfifo(path.constData(), 0644), 0);
    } else if (kind == "zero") {
        // /dev/zero has no end, so a reader that went on until the end of the file would not come
        // back.
        QVERIFY(QFile::link("/dev/zero", QString::fromStdString(m_strIni)));
    } else if (kind == "folder") {
        QVERIFY(QDir(m_dir.path()).mkdir("tolvane.ini"));
    } else {
        // Sparse: no disk space, but a size far above any settings file.
        const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        QVERIFY(fd >= 0);
        // The file starts with valid settings and a size of 12. Finding 18 after the load shows
        // that it was refused as a whole and not read in part.
        QCOMPARE(write(fd, "[Other]\nLettersize=12\n", 22), ssize_t(22));
        // 300 << 20 is 314572800 bytes, above the 268435456 bytes of 256 MB.
        QCOMPARE(ftruncate(fd, off_t(300) << 20), 0);
        close(fd);
    }
    // A reader blocked in open() on the FIFO is let go after a while, and the test fails.
    std::atomic<bool> bDone{false};
    std::atomic<bool> bReleased{false};
    std::thread releaser([&] {
        while (!bDone) {
            // 300 waits of 10 ms make about three seconds, cut short as soon as the main thread is
            // done.
            for (int i = 0; i < 300 && !bDone; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // Opening the other end for writing lets a blocked reader go on, and closing it gives
            // that reader the end of the file. With O_NONBLOCK the open fails if nobody is
            // reading, instead of blocking this thread too. The flag is raised first, so it is
            // already set when the reader continues.
            if (!bDone && kind == "fifo") {
                bReleased = true;
                const int fd = open(path.constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0)
                    close(fd);
            }
        }
    });
    CSerialPort port;
    CValues v;
    Prepare(port, v);
    const int nResult = LoadSettings(m_strIni, port, v.bLogAddInfos, v.bLogOnScreen, v.nLetterSize);
    std::string strReason;
    const int nSaved = SaveSettings(m_strIni, port, 1, 0, 18, &strReason);
    bDone = true;
    // Joined before the results are checked, because a failed check returns at once and the
    // program ends when a joinable thread is destroyed.
    releaser.join();
    QVERIFY2(!bReleased, "reading blocked");
    QCOMPARE(nResult, 1);
    // Index 0 and size 18 are the defaults, not the 4 and 22 from CValues: the load treated the
    // path like a missing file.
    QCOMPARE(port.GetPortIndex(), 0);
    QCOMPARE(v.nLetterSize, 18);

    QCOMPARE(nSaved, 0);
    QVERIFY2(strReason.find(m_strIni) != std::string::npos, strReason.c_str());
    struct stat st;
    // lstat() looks at the name itself, so a link to /dev/zero must still be a link and not a new
    // file in its place.
    QCOMPARE(lstat(path.constData(), &st), 0);
    const bool bKept = kind == "fifo"     ? S_ISFIFO(st.st_mode)
                       : kind == "zero"   ? S_ISLNK(st.st_mode)
                       : kind == "folder" ? S_ISDIR(st.st_mode)
                                          : st.st_size == off_t(300) << 20;
    QVERIFY(bKept);
}

void TstSettings::saveKeepsForeignContent()
{
    const QString strPath = QString::fromStdString(m_strIni);
    WriteFile(strPath, "; bench 3\r\n[Devices]\r\nCom1=/dev/ttyUSB0\r\n[COM]\r\nport = 2\r\n");
    CSerialPort port;
    // Index 1 is port 2, which the file already has as port = 2; that line keeps its spelling and
    // blanks. The missing keys of [COM] follow it, and [Other] is added at the end, both with the
    // file's CR LF.
    port.SetPortIndex(1);
    SaveSettings(m_strIni, port, 1, 0, 18);
    QCOMPARE(ReadFile(strPath),
             QByteArray("; bench 3\r\n[Devices]\r\nCom1=/dev/ttyUSB0\r\n[COM]\r\nport = 2\r\n"
                        "Handshake=0\r\nInit=9600,N,8,1\r\n[Other]\r\nLog add infos=1\r\n"
                        "list seriell comm=0\r\nLettersize=18\r\n"));
}

// The folder is returned with its final slash, so that a file name can be put straight behind it.
// A name without a folder gives an empty text.
void TstSettings::exeDirectory_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("dir");
    QTest::newRow("absolute") << "/usr/local/bin/tolvane"
                              << "/usr/local/bin/";
    QTest::newRow("relative") << "build/tolvane"
                              << "build/";
    QTest::newRow("bare name") << "tolvane"
                               << "";
    // A slash in first place alone counts as no folder, so the answer is the same as for a bare
    // name.
    QTest::newRow("slash first only") << "/tolvane"
                                      << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("trailing slash") << "/opt/tolvane/"
                                    << "/opt/tolvane/";
}

void TstSettings::exeDirectory()
{
    QFETCH(QString, path);
    QFETCH(QString, dir);
    QCOMPARE(QString::fromStdString(GetExeDirectory(path.toStdString())), dir);
}

void TstSettings::settingsPath()
{
    // The file name is put behind the folder without a slash in between, so the folder has to end
    // in one. An empty folder leaves the bare name, relative to the current folder.
    const std::string strDir = m_dir.path().toStdString() + "/";
    QCOMPARE(SettingsFilePath(strDir), strDir + "tolvane.ini");
    QCOMPARE(SettingsFilePath(""), std::string("tolvane.ini"));
}

void TstSettings::settingsPathFallback()
{
    // An installed program: its folder can't be written and holds no settings file.
    QTemporaryDir config;
    // A variable that isn't set comes back as a null array, one set to nothing as an empty array;
    // the restoring below depends on that difference.
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    const QByteArray oldHome = qgetenv("HOME");
    const QString strProgramDir = QDir(m_dir.path()).filePath("bin");
    QVERIFY(QDir().mkpath(strProgramDir));
    QVERIFY(chmod(QFile::encodeName(strProgramDir).constData(), 0555) == 0);
    std::string strExeDir = strProgramDir.toStdString() + "/";
    // access() answers for the user who runs the test: root may write in spite of the mode 0555,
    // so another folder has to stand in.
    if (access(strExeDir.c_str(), W_OK) == 0)
        strExeDir = "/proc/sys/"; // root writes anywhere except here
    if (access(strExeDir.c_str(), W_OK) == 0)
        QSKIP("no folder that this user can't write");

    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    // The three answers are only collected here. They are compared after the environment and the
    // folder's mode have been put back, so that a failure doesn't carry over into the tests that
    // follow.
    const std::string strXdg = SettingsFilePath(strExeDir);
    // A relative XDG_CONFIG_HOME must be ignored. The path is then built from HOME and .config,
    // just as when the variable isn't set at all.
    qputenv("XDG_CONFIG_HOME", "relative/ignored");
    qputenv("HOME", QByteArray("/home/bench"));
    const std::string strHome = SettingsFilePath(strExeDir);
    qunsetenv("XDG_CONFIG_HOME");
    const std::string strUnset = SettingsFilePath(strExeDir);
    qputenv("HOME", oldHome);
    if (oldConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);
    chmod(QFile::encodeName(strProgramDir).constData(), 0755);

    QCOMPARE(strXdg, config.path().toStdString() + "/tolvane/tolvane.ini");
    QCOMPARE(strHome, std::string("/home/bench/.config/tolvane/tolvane.ini"));
    QCOMPARE(strUnset, std::string("/home/bench/.config/tolvane/tolvane.ini"));

    // A settings file already in that folder is used where it is.
    if (geteuid() != 0) {
        // The file can be put there only while the folder is open. It is closed again before the
        // question, so that the existing file alone decides: without it, a folder that can't be
        // written led to the config folder above.
        chmod(QFile::encodeName(strProgramDir).constData(), 0755);
        WriteFile(QDir(strProgramDir).filePath("tolvane.ini"), "[COM]\n");
        chmod(QFile::encodeName(strProgramDir).constData(), 0555);
        const std::string strOwn = strProgramDir.toStdString() + "/";
        QCOMPARE(SettingsFilePath(strOwn), strOwn + "tolvane.ini");
        chmod(QFile::encodeName(strProgramDir).constData(), 0755);
    }
}

void TstSettings::installedProgramUsesConfigFolder()
{
    // Run from the folder it is installed to, the program never writes its settings there,
    // not even as root, who may write that folder.
    const std::string strBin = TOLVANE_INSTALL_BINDIR;
    if (!QFileInfo(QString::fromStdString(strBin)).isDir())
        QSKIP("the install folder does not exist here");
    if (QFileInfo::exists(QString::fromStdString(strBin + "/tolvane.ini")))
        QSKIP("a settings file beside the installed program is used where it is");
    QTemporaryDir config;
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    const std::string strPlain = SettingsFilePath(strBin + "/");
    // The same folder spelled differently: a plain comparison of the text with the install folder
    // would miss it.
    const std::string strOtherSpelling = SettingsFilePath(strBin + "/./");
    if (oldConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);
    const std::string strExpected = config.path().toStdString() + "/tolvane/tolvane.ini";
    QCOMPARE(strPlain, strExpected);
    QCOMPARE(strOtherSpelling, strExpected);
}

void TstSettings::saveCreatesSettingsFolder()
{
    // Neither config nor the tolvane folder in it exists yet, so the save has to create two
    // levels.
    const std::string strPath = m_dir.path().toStdString() + "/config/tolvane/tolvane.ini";
    CSerialPort port;
    SaveSettings(strPath, port, 1, 0, 18);
    QCOMPARE(SavedValues(strPath).value(0), QStringLiteral("1"));
}

void TstSettings::devicePath_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("device");

    const QByteArray byId = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3D4-if00-port0";
    // com3 brings another letter case and blanks, Com4 an empty value, and Com2 stands under
    // [COM], where it must not count as a device.
    const QByteArray devices =
        "[Devices]\nCom1=/dev/ttyUSB0\n com3 = " + byId + " \nCom4=\n[COM]\nCom2=/dev/x\n";
    // Without an entry the device number is one below the port number: port 1 is /dev/ttyS0 and
    // port 10 is /dev/ttyS9.
    QTest::newRow("no file, port 1") << QByteArray() << 1 << "/dev/ttyS0";
    QTest::newRow("no file, port 10") << QByteArray() << 10 << "/dev/ttyS9";
    QTest::newRow("mapped") << devices << 1 << "/dev/ttyUSB0";
    // This path has 62 characters, more than the 29 to which a value such as Lettersize is cut.
    QTest::newRow("long path, not cut") << devices << 3 << QString::fromLatin1(byId);
    QTest::newRow("other section") << devices << 2 << "/dev/ttyS1";
    QTest::newRow("empty value") << devices << 4 << "/dev/ttyS3";
    QTest::newRow("not mapped") << devices << 12 << "/dev/ttyS11";
}

void TstSettings::devicePath()
{
    QFETCH(QByteArray, content);
    QFETCH(int, port);
    QFETCH(QString, device);
    // Empty content stands for no file at all, as init() has already removed the one before.
    if (!content.isEmpty())
        WriteFile(QString::fromStdString(m_strIni), content);
    QCOMPARE(QString::fromStdString(ResolveDevicePath(m_strIni, port)), device);
}

void TstSettings::devicePathFollowsEdits()
{
    const QString strPath = QString::fromStdString(m_strIni);
    WriteFile(strPath, "[Devices]\nCom1=/dev/ttyUSB0\n");
    QCOMPARE(ResolveDevicePath(m_strIni, 1), std::string("/dev/ttyUSB0"));
    // The new path is as long as the old one, so the file's size doesn't change. The next call
    // must still see the edit, which a value remembered from the first call would hide.
    WriteFile(strPath, "[Devices]\nCom1=/dev/ttyACM0\n");
    QCOMPARE(ResolveDevicePath(m_strIni, 1), std::string("/dev/ttyACM0"));
}

void TstSettings::reconnectKey_data()
{
    QTest::addColumn<QByteArray>("line"); // in [COM]; empty: no key
    QTest::addColumn<int>("read");
    QTest::addColumn<int>("set"); // the run's value at exit
    QTest::addColumn<QString>("saved");
    QTest::newRow("no key, left off") << QByteArray() << 0 << 0 << "<missing>";
    QTest::newRow("no key, switched on") << QByteArray() << 0 << 1 << "1";
    QTest::newRow("on, kept") << QByteArray("Reconnect=1") << 1 << 1 << "1";
    QTest::newRow("on, switched off") << QByteArray("Reconnect=1") << 1 << 0 << "0";
    // 2 reads as off and the run ends with off, so nothing has changed and the file keeps its 2.
    QTest::newRow("other value reads as off") << QByteArray("Reconnect=2") << 0 << 0 << "2";
}

void TstSettings::reconnectKey()
{
    QFETCH(QByteArray, line);
    QFETCH(int, read);
    QFETCH(int, set);
    QFETCH(QString, saved);
    WriteFile(QString::fromStdString(m_strIni), "[COM]\nPort=2\n" + line + "\n");
    QCOMPARE(LoadReconnectSetting(m_strIni), read);
    CSerialPort port;
    int bLogAddInfos = 1, bLogOnScreen = 0, nLetterSize = 18;
    // The edit depends on both values: where set equals read, the file's line is left alone, so
    // with no key and the setting still off, none is added.
    const std::vector<CProfileEdit> extra = ReconnectSettingEdit(set, read);
    // The extra edit goes along with the six settings in one save.
    QCOMPARE(SaveSettings(m_strIni, port, bLogAddInfos, bLogOnScreen, nLetterSize, nullptr, nullptr, nullptr,
                          &extra),
             1);
    std::string strValue;
    QCOMPARE(GetProfileValue("COM", "Reconnect", strValue, m_strIni) ? QString::fromStdString(strValue)
                                                                     : QStringLiteral("<missing>"),
             saved);
}

QTEST_GUILESS_MAIN(TstSettings)
#include "tst_settings.moc"
