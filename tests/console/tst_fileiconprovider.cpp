// The file choosers' icon provider: types told from names, never from what a file holds.
#include "console/fileiconprovider.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QTemporaryDir>
#include <QTest>

class TstFileIconProvider : public QObject
{
    Q_OBJECT

private slots:
    void typeFromNameOnly_data();
    void typeFromNameOnly();
};

// Names and contents contradict each other on purpose: a provider that looked into the file would
// report PNG for the first two rows and text for the third.
void TstFileIconProvider::typeFromNameOnly_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("mime"); // the type the name alone gives
    // The length is given because the bytes contain zeros, at which a plain C string would end. It
    // counts 8 signature bytes, 4 length bytes and the 4 letters.
    const QByteArray png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    QTest::newRow("PNG bytes, no extension") << "screen" << png << "application/octet-stream";
    QTest::newRow("PNG bytes, .log") << "run.log" << png << "text/x-log";
    QTest::newRow("text, .png") << "screen.png" << QByteArray("0000RA:A\r\n") << "image/png";
}

void TstFileIconProvider::typeFromNameOnly()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, mime);
    QTemporaryDir dir;
    QFile file(dir.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    // Closing writes out the buffered bytes, so the misleading content really is on disk when the
    // provider is asked.
    file.close();
    const QMimeType expected = QMimeDatabase().mimeTypeForName(mime);
    // Stops here if the MIME database does not know the type, since the comparison below would
    // then have no useful expected text.
    QVERIFY(expected.isValid());
    CNameOnlyIconProvider provider;
    const QFileInfo info(file.fileName());
    QCOMPARE(provider.type(info), expected.comment().isEmpty() ? expected.name() : expected.comment());
    QVERIFY(!provider.icon(info).isNull());
    // A folder keeps its own type name.
    QCOMPARE(provider.type(QFileInfo(dir.path())), QFileIconProvider().type(QFileInfo(dir.path())));
}

QTEST_MAIN(TstFileIconProvider)
#include "tst_fileiconprovider.moc"
