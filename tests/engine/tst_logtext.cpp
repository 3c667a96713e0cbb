#include "engine/logtext.h"

#include <QTest>

#include <random>

namespace {

QString Q(const std::u16string &str)
{
    return QString::fromStdU16String(str);
}

std::u16string U(const QString &str)
{
    return str.toStdU16String();
}

// The rows of the whole text as "from-to" offsets within their lines, one per row.
QStringList Rows(const CLogText &text)
{
    QStringList rows;
    for (int64_t n = 0; n < text.RowCount(); ++n) {
        const CLogText::Row row = text.RowAt(n);
        rows << QStringLiteral("%1:%2-%3").arg(row.nLine).arg(row.nFrom).arg(row.nTo);
    }
    return rows;
}

} // namespace

class TstLogText : public QObject
{
    Q_OBJECT

private slots:
    void viewText_data();
    void viewText();
    void editsMatchAPlainString();
    void wrap_data();
    void wrap();
    void everyPositionHasItsPlace();
    void cutAtTheFrontKeepsTheRowsBelow();
    void rowCells();
};

void TstLogText::viewText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    // The view's own tests hold the other line ends.
    QTest::newRow("cr at the end") << QByteArray("a\r") << QStringLiteral("a\n");
    QTest::newRow("code page") << QByteArray("\x80\x81\t\x00z", 5)
                               << QStringLiteral("\u20AC\uFFFD\t") + QChar(0) + 'z';
}

void TstLogText::viewText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QCOMPARE(Q(LogViewText(bytes.toStdString())), shown);
    // Text from the clipboard breaks the same way, and at the Unicode separators too.
    QCOMPARE(Q(LogViewLines(u"x\u2028y\u2029z\r\n")), QStringLiteral("x\ny\nz\n"));
}

void TstLogText::editsMatchAPlainString()
{
    // Random appends, cuts at the front and replacements anywhere, each checked against the
    // same edit of a plain string: the text, the lines and the line of every position.
    std::mt19937 random(7);
    const auto pick = [&](int nMax) { return std::uniform_int_distribution<int>(0, nMax)(random); };
    const char16_t pieces[] = u"ab\n\t";
    CLogText text;
    text.SetWrap(5, 4);
    std::u16string model;
    for (int nStep = 0; nStep < 400; ++nStep) {
        std::u16string str;
        for (int n = pick(12); n > 0; --n)
            str += pieces[pick(3)];
        const int nLength = int(model.size());
        int nFrom = pick(nLength), nTo = pick(nLength);
        if (nFrom > nTo)
            std::swap(nFrom, nTo);
        switch (pick(2)) {
        case 0:
            text.Append(str);
            model += str;
            break;
        case 1:
            text.RemoveLeading(nTo);
            model.erase(0, size_t(nTo));
            break;
        default:
            text.Replace(nFrom, nTo, str);
            model.replace(size_t(nFrom), size_t(nTo - nFrom), str);
            break;
        }
        QCOMPARE(Q(text.Text()), Q(model));
        QCOMPARE(text.Length(), int64_t(model.size()));
        int64_t nLine = 0;
        for (int64_t nPos = 0; nPos <= int64_t(model.size()); ++nPos) {
            QCOMPARE(text.LineOf(nPos), nLine);
            if (nPos < int64_t(model.size()) && model[size_t(nPos)] == u'\n') {
                QCOMPARE(nPos - text.LineStart(nLine), int64_t(text.Line(nLine).size()));
                ++nLine;
            }
        }
        QCOMPARE(text.LineCount(), nLine + 1);
        const int64_t nLast = text.LineCount() - 1;
        QCOMPARE(text.RowCount(), text.FirstRowOf(nLast) + text.RowsOf(nLast));
    }
    QCOMPARE(Q(text.Text(-5, 3)), Q(model.substr(0, 3)));
    QCOMPARE(Q(text.Text(2, 1 << 30)), Q(model.substr(2)));
}

void TstLogText::wrap_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QStringList>("rows");
    // Tab stops every 4 cells.
    QTest::newRow("empty") << QString() << 4 << QStringList{"0:0-0"};
    QTest::newRow("exactly one row") << "abcd" << 4 << QStringList{"0:0-4"};
    QTest::newRow("one more") << "abcde" << 4 << QStringList{"0:0-4", "0:4-5"};
    QTest::newRow("lines") << "abcdef\n\nx" << 3 << QStringList{"0:0-3", "0:3-6", "1:0-0", "2:0-1"};
    // "a", a tab to cell 4 and "bc" fill the row; the second tab starts the next one.
    QTest::newRow("tabs") << "a\tbc\tde" << 6 << QStringList{"0:0-4", "0:4-7"};
    // A tab at a row's start fills it up to the stop, here the whole row.
    QTest::newRow("tab at a full row") << "abcd\tx" << 4 << QStringList{"0:0-4", "0:4-5", "0:5-6"};
    QTest::newRow("tab wider than a row") << "\t\t" << 2 << QStringList{"0:0-1", "0:1-2"};
    QTest::newRow("one column") << "ab\tc" << 1 << QStringList{"0:0-1", "0:1-2", "0:2-3", "0:3-4"};
}

void TstLogText::wrap()
{
    QFETCH(QString, text);
    QFETCH(int, columns);
    QFETCH(QStringList, rows);
    CLogText logText;
    logText.SetWrap(columns, 4);
    logText.Append(U(text));
    QCOMPARE(Rows(logText), rows);
    // The same rows when the width comes after the text.
    CLogText later;
    later.Append(U(text));
    later.SetWrap(columns, 4);
    QCOMPARE(Rows(later), rows);
}

void TstLogText::everyPositionHasItsPlace()
{
    // Each position's row and cell lead back to it, a row break shows at the next row's
    // start, and the cells of a row never exceed the width.
    CLogText text;
    text.SetWrap(5, 4);
    text.Append(u"0123456789\n\tab\tcdefgh\n\nxyz\t\t\t\t");
    for (int64_t nPos = 0; nPos <= text.Length(); ++nPos) {
        const int64_t nRow = text.RowOf(nPos);
        const int nCell = text.CellOf(nPos);
        QVERIFY2(nCell <= 5, qPrintable(QString::number(nPos)));
        QCOMPARE(text.PositionAt(nRow, nCell), nPos);
    }
    QCOMPARE(text.RowOf(5), int64_t(1));
    QCOMPARE(text.CellOf(5), 0);
    QCOMPARE(text.CellOf(10), 5); // the end of a line that fills its last row
    // A point past a row's end is that row's end ("\ta" of "\tab\tcdefgh").
    QCOMPARE(text.PositionAt(text.RowOf(11), 40.0), int64_t(11 + 2));
    // Within a tab, the nearer edge.
    QCOMPARE(text.PositionAt(text.RowOf(11), 1.0), int64_t(11));
    QCOMPARE(text.PositionAt(text.RowOf(11), 3.0), int64_t(12));
}

void TstLogText::cutAtTheFrontKeepsTheRowsBelow()
{
    // A cut in the middle of a wrapped line changes that line's rows only; the rows of the
    // lines after it move up by the rows that went.
    CLogText text;
    text.SetWrap(4, 4);
    text.Append(u"abcdefghij\nklm\nnopqrstu");
    QCOMPARE(text.RowCount(), int64_t(3 + 1 + 2));
    text.RemoveLeading(5);
    QCOMPARE(Q(text.Text()), QStringLiteral("fghij\nklm\nnopqrstu"));
    QCOMPARE(Rows(text), (QStringList{"0:0-4", "0:4-5", "1:0-3", "2:0-4", "2:4-8"}));
    QCOMPARE(text.LineStart(1), int64_t(6));
    text.RemoveLeading(text.Length() + 10);
    QCOMPARE(text.Length(), int64_t(0));
    QCOMPARE(text.RowCount(), int64_t(1));
}

void TstLogText::rowCells()
{
    CLogText text;
    text.SetWrap(8, 4);
    text.Append(u"a\tb\x01\x7F\u0085\u00E4\u20AC\tc");
    // The tab fills to its stop, control characters show as one blank each, and the row
    // ends where the last tab leaves it.
    QCOMPARE(Q(text.RowCells(0)), QStringLiteral("a   b   "));
    QCOMPARE(Q(text.RowCells(1)), QStringLiteral("\u00E4\u20AC  c"));
}

QTEST_APPLESS_MAIN(TstLogText)
#include "tst_logtext.moc"
