/*
 * Checks how single values are read from and written to an INI-style settings file: the text that
 * comes back, the exact bytes in the file after a write, and what is left when a write can't be
 * done. Table tests get their rows from the function of the same name ending in _data; the others
 * set up their own situation on disk. They share one temporary folder and one path in it, which
 * init() clears beforehand. Where a test closes the folder, it collects results, opens the folder
 * again and only then compares them, because a failed comparison leaves the function at once.
 */
#include "filesizelimit.h"
#include "platform/processsignals.h"
#include "platform/profilefileio.h"
#include "settings/profilefile.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Makes a folder take no new file (and undoes it): as root through the immutable flag,
// which binds root too, otherwise through its mode. False where neither is possible.
bool SetFolderClosed(const QString &strDir, bool bClosed)
{
    const QByteArray dir = QFile::encodeName(strDir);
    // Mode bits don't hold root back, so for root chmod() would report success while the folder
    // still took new files; only other users go this way. 0555 leaves reading and entering
    // possible, so a file in the folder can still be opened, and written if its own mode allows
    // it.
    if (geteuid() != 0)
        return chmod(dir.constData(), bClosed ? 0555 : 0755) == 0;
    // O_DIRECTORY makes the open fail for anything but a folder, so the flag can't land on a file
    // by mistake.
    const int fd = open(dir.constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    int nFlags = 0;
    // FS_IOC_SETFLAGS replaces the whole set of flags, so the present ones are read first and only
    // the immutable bit is changed. Where the file system has no such flags or the process may not
    // set them, an ioctl fails, bOk turns false and the caller can skip its test.
    bool bOk = ioctl(fd, FS_IOC_GETFLAGS, &nFlags) == 0;
    nFlags = bClosed ? (nFlags | FS_IMMUTABLE_FL) : (nFlags & ~FS_IMMUTABLE_FL);
    bOk = bOk && ioctl(fd, FS_IOC_SETFLAGS, &nFlags) == 0;
    close(fd);
    return bOk;
}

} // namespace

class TstProfileFile : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    std::string m_strPath;

private slots:
    // As the program does first thing: a write over the size limit fails instead.
    void initTestCase() { IgnoreFileSizeSignal(); }
    // Runs before each test function and, for the table tests, before each row, so no row sees the
    // file of the one before. Removing acts on the name alone: where a test left a link, the link
    // goes and its target stays. A missing file only makes remove() return false, which is no
    // error here.
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_strPath = QDir(m_dir.path()).filePath("tolvane.ini").toStdString();
        QFile::remove(QString::fromStdString(m_strPath));
    }

    void read_data();
    void read();
    void write_data();
    void write();
    void writeReadsBackWhatWasWritten();
    void utf16KeptOrLeftAlone_data();
    void utf16KeptOrLeftAlone();
    void failedWriteKeepsOldFile();
    void lineBreakIsNeverWritten();
    void readOnlyFolder();
    void inPlaceRewriteNeverCutsShort();
    void writeKeepsModeAndLink();
    void temporaryNameIsNotFollowed();
    void concurrentSavesStayWhole();
};

// The column result is what ReadProfileString returns: the length in bytes of the text it
// delivers. It can't tell a default from a found value, since "dflt" gives 4 just as a four-byte
// value would, so the text is compared as well.
void TstProfileFile::read_data()
{
    QTest::addColumn<bool>("hasFile");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("result");

    const QByteArray file = "[COM]\nPort=3\n";
    QTest::newRow("no file") << false << QByteArray() << QByteArray("COM") << QByteArray("Port")
                             << QByteArray("dflt") << 4;
    QTest::newRow("present") << true << file << QByteArray("COM") << QByteArray("Port") << QByteArray("3")
                             << 1;
    QTest::newRow("no section") << true << file << QByteArray("Other") << QByteArray("Port")
                                << QByteArray("dflt") << 4;
    QTest::newRow("no key") << true << file << QByteArray("COM") << QByteArray("Init") << QByteArray("dflt")
                            << 4;
    QTest::newRow("letter case") << true << QByteArray("[cOm]\nPORT=3\n") << QByteArray("COM")
                                 << QByteArray("port") << QByteArray("3") << 1;
    // Blanks around the section name, the key and the value are dropped, those inside the value
    // stay: 3 5 comes back with its inner blank, three characters.
    QTest::newRow("blanks") << true << QByteArray("  [ COM ]  \n \t Port \t=  3 5 \t\n") << QByteArray("COM")
                            << QByteArray("Port") << QByteArray("3 5") << 3;
    QTest::newRow("crlf") << true << QByteArray("[COM]\r\nPort=3\r\nInit=9600,e,7,2\r\n") << QByteArray("COM")
                          << QByteArray("Init") << QByteArray("9600,e,7,2") << 10;
    // Quotes protect blanks at the ends: the matching pair is taken off, and the 8 characters
    // between the marks, two blanks included, come back whole.
    QTest::newRow("quotes") << true << QByteArray("[COM]\nInit = \" 9600,e \"\n") << QByteArray("COM")
                            << QByteArray("Init") << QByteArray(" 9600,e ") << 8;
    QTest::newRow("single quotes") << true << QByteArray("[COM]\nInit='9600,E,7,2'\n") << QByteArray("COM")
                                   << QByteArray("Init") << QByteArray("9600,E,7,2") << 10;
    // Quotes are taken off only as a pair of the same kind, so this value keeps both of its marks
    // and counts 6.
    QTest::newRow("mixed quotes stay") << true << QByteArray("[COM]\nInit='9600\"\n") << QByteArray("COM")
                                       << QByteArray("Init") << QByteArray("'9600\"") << 6;
    QTest::newRow("cr only") << true << QByteArray("[Other]\rA=1\r[COM]\rPort=5\rInit=x\r")
                             << QByteArray("COM") << QByteArray("Port") << QByteArray("5") << 1;
    // With a bare CR as line end, the [Other] line must still end [COM]; otherwise Port=5 would be
    // found instead of the default.
    QTest::newRow("cr only, section ends")
        << true << QByteArray("[COM]\rA=1\r[Other]\rPort=5\r") << QByteArray("COM") << QByteArray("Port")
        << QByteArray("dflt") << 4;
    QTest::newRow("utf-16 le") << true << Utf16Le("[COM]\r\nPort=12\r\n") << QByteArray("com")
                               << QByteArray("Port") << QByteArray("12") << 2;
    QTest::newRow("utf-16 be") << true << Utf16Be("[COM]\r\nPort=12\r\n") << QByteArray("COM")
                               << QByteArray("Port") << QByteArray("12") << 2;
    // The text comes back as UTF-8 although the file is UTF-16, and the result counts bytes:
    // C:\Prüfplatz has 12 characters, but ü takes two bytes, hence 13.
    QTest::newRow("utf-16, not ascii")
        << true << Utf16Le("[Devices]\r\nCom1=C:\\Prüfplatz\r\n") << QByteArray("Devices")
        << QByteArray("Com1") << QByteArray("C:\\Prüfplatz") << 13;
    QTest::newRow("one quote stays") << true << QByteArray("[COM]\nInit=\"9600\n") << QByteArray("COM")
                                     << QByteArray("Init") << QByteArray("\"9600") << 5;
    // A key with nothing after the = is found and empty: length 0 and no default, unlike a missing
    // key.
    QTest::newRow("empty value") << true << QByteArray("[COM]\nPort=\n") << QByteArray("COM")
                                 << QByteArray("Port") << QByteArray("") << 0;
    // The size of 30 that read() passes includes room for a terminator, so 29 of the 40 characters
    // come through.
    QTest::newRow("cut to 29") << true << QByteArray("[COM]\nInit=" + QByteArray(40, 'x') + "\n")
                               << QByteArray("COM") << QByteArray("Init") << QByteArray(29, 'x') << 29;
    QTest::newRow("key with spaces") << true << QByteArray("[Other]\nlist seriell comm=1\n")
                                     << QByteArray("Other") << QByteArray("List Seriell Comm")
                                     << QByteArray("1") << 1;
    QTest::newRow("key of another section")
        << true << QByteArray("[Other]\nPort=7\n[COM]\nInit=x\n") << QByteArray("COM") << QByteArray("Port")
        << QByteArray("dflt") << 4;
    QTest::newRow("key before any section") << true << QByteArray("Port=7\n[COM]\n") << QByteArray("COM")
                                            << QByteArray("Port") << QByteArray("dflt") << 4;
    QTest::newRow("comments") << true << QByteArray("[COM]\n;Port=7\n  # Port=8\n") << QByteArray("COM")
                              << QByteArray("Port") << QByteArray("dflt") << 4;
    // Letter case doesn't matter for keys, so both lines name the same one, and the first wins.
    QTest::newRow("first of two") << true << QByteArray("[COM]\nPort=2\nport=3\n") << QByteArray("COM")
                                  << QByteArray("Port") << QByteArray("2") << 1;
    QTest::newRow("byte-order mark") << true << QByteArray("\xEF\xBB\xBF[COM]\nPort=3\n") << QByteArray("COM")
                                     << QByteArray("Port") << QByteArray("3") << 1;
    QTest::newRow("last line without end") << true << QByteArray("[COM]\nPort=3") << QByteArray("COM")
                                           << QByteArray("Port") << QByteArray("3") << 1;
}

void TstProfileFile::read()
{
    QFETCH(bool, hasFile);
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, expected);
    QFETCH(int, result);
    if (hasFile)
        WriteFile(QString::fromStdString(m_strPath), content);

    // The old text must be gone afterwards, also for an empty value. Had the string started out
    // empty, a function that left it alone would pass that row unnoticed.
    std::string strValue = "junk";
    QCOMPARE(ReadProfileString(section.toStdString(), key.toStdString(), "dflt", strValue, 30, m_strPath),
             result);
    QCOMPARE(QByteArray::fromStdString(strValue), expected);
}

// The column after is the whole file expected, byte for byte, so a row also fixes the line ends,
// the order and the spelling of what was not to change. hasFile is separate from before because a
// missing file and an empty one are different starting points.
void TstProfileFile::write_data()
{
    QTest::addColumn<bool>("hasFile");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("after");

    // Everything but the replaced value must survive byte for byte.
    const QByteArray mixed = "; written by hand\r\n"
                             "[Tools]\r\n"
                             "Lettersize=99\r\n"
                             "\r\n"
                             "[ other ]\r\n"
                             "  LetterSize =  12 \t\r\n"
                             "# keep me\r\n"
                             "list seriell comm=0\r\n"
                             "Foo\r\n"
                             "\r\n"
                             "[Devices]\r\n"
                             "Com1=/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3D4-if00-port0\r\n";
    // Only the value and the blanks behind it change; the indentation, the file's own spelling
    // LetterSize and the blanks around = stay. The Lettersize=99 under [Tools] comes first and
    // must not be touched, though its key matches.
    QByteArray mixedAfter = mixed;
    mixedAfter.replace("  LetterSize =  12 \t\r\n", "  LetterSize =  20\r\n");
    QTest::newRow("replace keeps the rest")
        << true << mixed << QByteArray("Other") << QByteArray("lettersize") << QByteArray("20") << mixedAfter;

    // The new line goes directly behind Port=1 and not to the end of the section's lines, so the
    // blank line and the comment ahead of [Other] stay next to [Other].
    QTest::newRow("new key after the section's last key")
        << true << QByteArray("[COM]\nPort=1\n\n; next\n[Other]\nA=1\n") << QByteArray("com")
        << QByteArray("Init") << QByteArray("9600,E,7,2")
        << QByteArray("[COM]\nPort=1\nInit=9600,E,7,2\n\n; next\n[Other]\nA=1\n");
    QTest::newRow("new key in an empty section")
        << true << QByteArray("[COM]\r\n[Other]\r\n") << QByteArray("Other") << QByteArray("Log add infos")
        << QByteArray("1") << QByteArray("[COM]\r\n[Other]\r\nLog add infos=1\r\n");
    // The last line has no line end. One must be added first, or the new section would be glued to
    // it as Port=1[Other]. The added lines use CR LF like the rest of the file.
    QTest::newRow("new section, crlf, no final line end")
        << true << QByteArray("[COM]\r\nPort=1") << QByteArray("Other") << QByteArray("Lettersize")
        << QByteArray("18") << QByteArray("[COM]\r\nPort=1\r\n[Other]\r\nLettersize=18\r\n");
    // With no file to take a line end from, LF is used.
    QTest::newRow("new file") << false << QByteArray() << QByteArray("COM") << QByteArray("Port")
                              << QByteArray("1") << QByteArray("[COM]\nPort=1\n");
    QTest::newRow("empty value") << true << QByteArray("[COM]\nPort=3\n") << QByteArray("COM")
                                 << QByteArray("Port") << QByteArray("") << QByteArray("[COM]\nPort=\n");
    QTest::newRow("cr only") << true << QByteArray("[COM]\rPort=1\r[Other]\r") << QByteArray("COM")
                             << QByteArray("Init") << QByteArray("x")
                             << QByteArray("[COM]\rPort=1\rInit=x\r[Other]\r");
    // A UTF-16 file stays UTF-16 in its own byte order: no 8-bit line is added to it.
    QTest::newRow("utf-16 le, new section")
        << true << Utf16Le("; mine\r\n[COM]\r\nPort=1\r\n") << QByteArray("Other") << QByteArray("Lettersize")
        << QByteArray("20") << Utf16Le("; mine\r\n[COM]\r\nPort=1\r\n[Other]\r\nLettersize=20\r\n");
    QTest::newRow("utf-16 be, value not ascii")
        << true << Utf16Be("[Devices]\r\nCom1=x\r\n") << QByteArray("Devices") << QByteArray("Com1")
        << QByteArray("/dev/prüf") << Utf16Be("[Devices]\r\nCom1=/dev/prüf\r\n");
    // U+1F50C takes a surrogate pair in UTF-16 and four bytes in UTF-8. It stands in a comment
    // that is merely carried along, so a conversion that treats 16-bit units one by one would
    // damage it while the port is being changed.
    QTest::newRow("utf-16, beyond the basic plane")
        << true << Utf16Le("; \U0001F50C\r\n[COM]\r\nPort=1\r\n") << QByteArray("COM") << QByteArray("Port")
        << QByteArray("2") << Utf16Le("; \U0001F50C\r\n[COM]\r\nPort=2\r\n");
}

void TstProfileFile::write()
{
    QFETCH(bool, hasFile);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, after);
    const QString strPath = QString::fromStdString(m_strPath);
    if (hasFile)
        WriteFile(strPath, before);

    std::string strReason;
    QCOMPARE(StoreProfileString(section.toStdString(), key.toStdString(), value.toStdString(), m_strPath,
                                &strReason),
             1);
    QCOMPARE(ReadFile(strPath), after);
    // The settings file must be alone in the folder; a temporary file left over from the write
    // would show up here.
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"tolvane.ini"});
}

// Writing and reading are held against each other: the value must come back exactly, whether or
// not quotes were put around it in the file. The value a=b;c shows that only the first = of the
// line separates and that a ; inside a value starts no comment.
void TstProfileFile::writeReadsBackWhatWasWritten()
{
    // Values that reading would change (blanks at the ends, quotes of their own) are quoted.
    for (const std::string strValue : {" 57600,n,8,1 ", "\"quoted\"", "'quoted'", "a=b;c", "x"}) {
        QCOMPARE(StoreProfileString("COM", "Init", strValue, m_strPath), 1);
        std::string strRead;
        // GetProfileValue returns 1 for a key that was found, not a length as ReadProfileString
        // does.
        QCOMPARE(GetProfileValue("COM", "Init", strRead, m_strPath), 1);
        QCOMPARE(strRead, strValue);
    }
}

void TstProfileFile::utf16KeptOrLeftAlone_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("portRead");

    const QByteArray file = Utf16Le("[COM]\r\nPort=1\r\n");
    // The bytes 00 D8 are the little-endian unit D800, the first half of a surrogate pair with
    // nothing after it. The length 2 has to be given, as the leading zero byte would otherwise end
    // the text at once.
    QTest::newRow("stray surrogate") << QByteArray(file + QByteArray("\x00\xD8", 2)) << QByteArray("2")
                                     << QByteArray("1");
    // One byte more than a whole number of 16-bit units.
    QTest::newRow("odd length") << QByteArray(file + "\x41") << QByteArray("2") << QByteArray("1");
    // Here the file is sound and the value is the obstacle: FC on its own is not valid UTF-8, so
    // there is no text that could be converted to UTF-16.
    QTest::newRow("value not utf-8") << file << QByteArray("\xFC") << QByteArray("1");
}

void TstProfileFile::utf16KeptOrLeftAlone()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, portRead);
    // What UTF-16 can't carry unchanged is not written at all: the file stays as it was.
    const QString strPath = QString::fromStdString(m_strPath);
    WriteFile(strPath, before);
    std::string strValue;
    // Reading is more lenient than writing: Port is still found in the damaged files, and only the
    // store that follows is refused.
    QCOMPARE(GetProfileValue("COM", "Port", strValue, m_strPath), 1);
    QCOMPARE(QByteArray::fromStdString(strValue), portRead);

    std::string strReason;
    QCOMPARE(StoreProfileString("COM", "Port", value.toStdString(), m_strPath, &strReason), 0);
    // Beside the 0, this text is what tells the caller why nothing was stored, so it has to name
    // the cause and also the file.
    QVERIFY2(strReason.find("UTF-16") != std::string::npos, strReason.c_str());
    QVERIFY2(strReason.find(m_strPath) != std::string::npos, strReason.c_str());
    QCOMPARE(ReadFile(strPath), before);
}

void TstProfileFile::failedWriteKeepsOldFile()
{
    // A write that breaks off half way (here: the file size limit, which holds for root
    // as well) must leave the old file as it was and no temporary file behind.
    const QString strPath = QString::fromStdString(m_strPath);
    const QByteArray old = "[COM]\nPort=1\n[Other]\nLettersize=18\n";
    WriteFile(strPath, old);

    std::string strReason;
    int nResult = -1;
    {
        // The old text has 35 bytes and would have 52 with the line Init=57600,N,8,1 added, so a
        // limit of 10 stops the write early on. The limit holds for the whole process; the block
        // ends before the checks so that a test log written to a file doesn't run into it as well.
        const CFileSizeLimit limit(10);
        QVERIFY(limit.IsSet());
        nResult = StoreProfileString("COM", "Init", "57600,N,8,1", m_strPath, &strReason);
    }

    QCOMPARE(nResult, 0);
    QVERIFY(!strReason.empty());
    QCOMPARE(ReadFile(strPath), old);
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"tolvane.ini"});
}

void TstProfileFile::lineBreakIsNeverWritten()
{
    // A value with a line break would end its line and make the rest a key or section of
    // its own; the whole write is refused and the file left as it was.
    const QString strPath = QString::fromStdString(m_strPath);
    const QByteArray old = "[Devices]\nCom2=/dev/ttyUSB1\n";
    WriteFile(strPath, old);
    // The three values bring an LF, a CR and a NUL. The last is built with its length, 12
    // characters for /dev/ttyUSB0 plus the NUL and the x, because without it the string would end
    // at the NUL and be an ordinary value.
    for (const std::string &strValue : {std::string("/dev/serial/by-id/usb-new\nline-if00"),
                                        std::string("/dev/tty\r[COM]"), std::string("/dev/ttyUSB0\0x", 14)}) {
        std::string strReason;
        // The first edit could be written on its own, yet it must not reach the file either: the
        // edits of one call are stored together or not at all, so no [COM] section may appear.
        const std::vector<CProfileEdit> edits{{"COM", "Port", "2"}, {"Devices", "Com1", strValue}};
        QCOMPARE(WritePrivateProfileStrings(edits, m_strPath, &strReason), 0);
        QCOMPARE(QString::fromStdString(strReason),
                 "can't write " + strPath +
                     ": the value of Com1 holds a line break or a NUL, which the file can't store");
        QCOMPARE(ReadFile(strPath), old);
    }
}

void TstProfileFile::readOnlyFolder()
{
    // For root the folder would still take a new file and even the file with mode 0444 could be
    // written, so neither situation below would come about.
    if (geteuid() == 0)
        QSKIP("root writes into read-only folders");
    const QString strPath = QString::fromStdString(m_strPath);
    const QByteArray old = "[COM]\nPort=4\n";
    WriteFile(strPath, old);
    const QByteArray dir = QFile::encodeName(m_dir.path());
    QVERIFY(chmod(dir.constData(), 0555) == 0);
    // The folder takes no new file, but the file itself may be written: in place.
    const int nInPlace = StoreProfileString("COM", "Port", "1", m_strPath);
    // Copied now, because the second store must leave exactly this text behind.
    const QByteArray afterInPlace = ReadFile(strPath);
    // Neither the folder nor the file: refused, the file as it was.
    QVERIFY(chmod(QFile::encodeName(strPath).constData(), 0444) == 0);
    std::string strReason;
    const int nRefused = StoreProfileString("COM", "Port", "7", m_strPath, &strReason);
    // Opened again before the comparisons: in a closed folder neither init() nor the temporary
    // folder's own clean-up could remove the file. The file's mode 0444 is no hindrance, as
    // removing a file needs the right to write its folder, not the file.
    chmod(dir.constData(), 0755);

    QCOMPARE(nInPlace, 1);
    QCOMPARE(afterInPlace, QByteArray("[COM]\nPort=1\n"));
    QCOMPARE(nRefused, 0);
    QVERIFY2(strReason.find("permission denied") != std::string::npos, strReason.c_str());
    QCOMPARE(ReadFile(strPath), afterInPlace);
}

void TstProfileFile::inPlaceRewriteNeverCutsShort()
{
    // In a folder that takes no new file the file is rewritten in place. A rewrite that
    // can't finish (here: the file may not grow) leaves the old file whole; a shorter
    // text loses the old tail.
    const QString strPath = QString::fromStdString(m_strPath);
    const QByteArray old = "[COM]\nPort=4\nInit=19200,N,8,1\n";
    WriteFile(strPath, old);
    if (!SetFolderClosed(m_dir.path(), true))
        QSKIP("can't make a folder that takes no new file here");

    std::string strReason;
    int nLonger = -1;
    {
        // The old text has 30 bytes, and that becomes the limit. 115200,N,8,1 makes it 31, one too
        // many, so the rewrite can't finish. 9600,N,8,1 makes it 29, one less than before; unless
        // the file is cut to its new length, the last byte of the old text would stay at the end.
        const CFileSizeLimit limit(static_cast<size_t>(old.size()));
        nLonger = StoreProfileString("COM", "Init", "115200,N,8,1", m_strPath, &strReason);
    }
    const QByteArray afterLonger = ReadFile(strPath);
    const int nShorter = StoreProfileString("COM", "Init", "9600,N,8,1", m_strPath);
    const QStringList files = QDir(m_dir.path()).entryList(QDir::Files);
    // The listing above was taken while the folder was still closed. It has to be open again
    // before a comparison can leave the function, since an immutable folder keeps even root from
    // removing what is in it.
    QVERIFY(SetFolderClosed(m_dir.path(), false));

    QCOMPARE(nLonger, 0);
    QVERIFY2(strReason.find(m_strPath) != std::string::npos, strReason.c_str());
    QCOMPARE(afterLonger, old);
    QCOMPARE(nShorter, 1);
    QCOMPARE(ReadFile(strPath), QByteArray("[COM]\nPort=4\nInit=9600,N,8,1\n"));
    QCOMPARE(files, QStringList{"tolvane.ini"});
}

void TstProfileFile::writeKeepsModeAndLink()
{
    // The replacement takes the old file's mode, and a link to the file stays a link.
    const QString strReal = QDir(m_dir.path()).filePath("real.ini");
    WriteFile(strReal, "[COM]\nPort=4\n");
    // Under the common umask 022 a new file usually ends up with 0644, so finding 0640 afterwards
    // shows that the mode was carried over.
    QVERIFY(chmod(QFile::encodeName(strReal).constData(), 0640) == 0);
    QVERIFY(QFile::link(strReal, QString::fromStdString(m_strPath)));

    // The store is given the link's name. A new file renamed over that name would take the link's
    // place and leave Port=4 in real.ini; the checks below tell the two outcomes apart.
    QCOMPARE(StoreProfileString("COM", "Port", "2", m_strPath), 1);

    struct stat st;
    // lstat() looks at the link itself, where stat() would follow it and report the real file.
    QCOMPARE(lstat(m_strPath.c_str(), &st), 0);
    QVERIFY(S_ISLNK(st.st_mode));
    QCOMPARE(ReadFile(strReal), QByteArray("[COM]\nPort=2\n"));
    QCOMPARE(stat(QFile::encodeName(strReal).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, 0640u);
}

QTEST_GUILESS_MAIN(TstProfileFile)
void TstProfileFile::temporaryNameIsNotFollowed()
{
    // A link under the temporary file's name is removed, not written through.
    const QString strPath = QString::fromStdString(m_strPath);
    const QString strVictim = QDir(m_dir.path()).filePath("victim.txt");
    WriteFile(strVictim, "keep me");
    // The temporary file is named like the settings file with .new added. Simply opening that name
    // for writing would follow the link and overwrite victim.txt.
    QVERIFY(QFile::link(strVictim, strPath + ".new"));
    QCOMPARE(StoreProfileString("COM", "Port", "2", m_strPath), 1);
    QCOMPARE(ReadFile(strVictim), QByteArray("keep me"));
    QCOMPARE(ReadFile(strPath), QByteArray("[COM]\nPort=2\n"));
    // Both questions are needed: exists() follows a link and says no when the target is missing,
    // while isSymLink() sees the link itself.
    QVERIFY(!QFileInfo(strPath + ".new").exists() && !QFileInfo(strPath + ".new").isSymLink());
}

void TstProfileFile::concurrentSavesStayWhole()
{
    // Two programs saving at the same time share the one temporary name; each save is
    // whole, and the file is one of them.
    const std::string strA = "[Other]\nLettersize=" + std::string(20000, '1') + "\n";
    // The texts differ in digit and in length, so a mixture of both would show, and so would the
    // tail of the longer text left behind the shorter one.
    const std::string strB = "[Other]\nLettersize=" + std::string(30000, '2') + "\n";
    // Counted up by both threads, hence atomic. The comparison itself waits for the main thread,
    // as its early return would only leave the lambda.
    std::atomic<int> nFailed = 0;
    auto save = [&](const std::string &strText) {
        for (int i = 0; i < 50; ++i)
            if (!ReplaceWholeFile(m_strPath, strText, nullptr))
                ++nFailed;
    };
    std::thread a(save, strA);
    std::thread b(save, strB);
    // Both threads are joined before anything is checked: a check that fails returns at once, and
    // destroying a thread that is still joinable ends the whole program.
    a.join();
    b.join();
    QCOMPARE(nFailed.load(), 0);
    const QByteArray text = ReadFile(QString::fromStdString(m_strPath));
    QVERIFY(text == QByteArray::fromStdString(strA) || text == QByteArray::fromStdString(strB));
    QVERIFY(!QFile::exists(QString::fromStdString(m_strPath) + ".new"));
}

#include "tst_profilefile.moc"
