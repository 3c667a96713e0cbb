/*
 * Turns the outcome of one script run into JUnit XML and saves it. The text is built in memory
 * first: the totals, then a test case for each check in the order given, then an error case if the
 * run broke off. Saving builds the same text and puts it in place in one step, so the two
 * functions cannot differ in content.
 */
#include "script/junitreport.h"

#include <QFile>
#include <QSaveFile>
#include <QXmlStreamWriter>

#include <algorithm>

namespace {

// XML 1.0 has no place for most control characters; a device may send them.
QString XmlText(const std::string &strUtf8)
{
    QString str = QString::fromStdString(strUtf8);
    for (QChar &ch : str) {
        const char16_t u = ch.unicode();
        // Tab, line feed and carriage return are allowed and stay; an escape character (0x1B), for
        // example, becomes '?', so the text keeps its length.
        if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0xFFFE || u == 0xFFFF)
            ch = QChar(u'?');
    }
    return str;
}

QString Seconds(double d)
{
    // Negative times are raised to zero, and three decimals keep the milliseconds: 1.5 becomes
    // "1.500".
    return QString::number(std::max(0.0, d), 'f', 3);
}

bool IsError(ScriptEnd end)
{
    // A failed check is left out here because it already counts as a failure; counting the end as
    // well would report it twice.
    return end != ScriptEnd::Finished && end != ScriptEnd::CheckFailed;
}

} // namespace

std::string JUnitReportText(const CJUnitRun &run)
{
    const auto nFailures = std::count_if(run.vecChecks.begin(), run.vecChecks.end(),
                                         [](const CScriptCheck &c) { return !c.bPassed; });
    const bool bError = IsError(run.result.end);
    // The totals must match the cases written below: three checks and a stopped run give four
    // tests and one error.
    const qsizetype nTests = static_cast<qsizetype>(run.vecChecks.size()) + (bError ? 1 : 0);

    QByteArray text;
    QXmlStreamWriter xml(&text);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("testsuites"));
    xml.writeAttribute(QStringLiteral("tests"), QString::number(nTests));
    xml.writeAttribute(QStringLiteral("failures"), QString::number(nFailures));
    xml.writeAttribute(QStringLiteral("errors"), QString::number(bError ? 1 : 0));
    xml.writeAttribute(QStringLiteral("time"), Seconds(run.dSeconds));
    xml.writeStartElement(QStringLiteral("testsuite"));
    xml.writeAttribute(QStringLiteral("name"), XmlText(run.strSuite));
    xml.writeAttribute(QStringLiteral("tests"), QString::number(nTests));
    xml.writeAttribute(QStringLiteral("failures"), QString::number(nFailures));
    xml.writeAttribute(QStringLiteral("errors"), QString::number(bError ? 1 : 0));
    xml.writeAttribute(QStringLiteral("skipped"), QStringLiteral("0"));
    xml.writeAttribute(QStringLiteral("time"), Seconds(run.dSeconds));
    // Unknown values are left out altogether instead of being written as empty attributes.
    if (!run.strTimestamp.empty())
        xml.writeAttribute(QStringLiteral("timestamp"), XmlText(run.strTimestamp));
    if (!run.strHostname.empty())
        xml.writeAttribute(QStringLiteral("hostname"), XmlText(run.strHostname));

    // A case's time runs from the check before it. With a start at 1000 and checks at 1500 and
    // 3200 the cases take 0.500 and 1.700 seconds.
    long nPreviousMs = run.nStartMs;
    for (const CScriptCheck &check : run.vecChecks) {
        xml.writeStartElement(QStringLiteral("testcase"));
        xml.writeAttribute(QStringLiteral("name"), XmlText(check.strWhere + ": " + check.strMessage));
        xml.writeAttribute(QStringLiteral("classname"), XmlText(run.strSuite));
        xml.writeAttribute(QStringLiteral("time"), Seconds((check.nAtMs - nPreviousMs) / 1000.0));
        nPreviousMs = check.nAtMs;
        // A case without a failure element counts as passed, so a passed check gets nothing inside
        // it.
        if (!check.bPassed) {
            xml.writeStartElement(QStringLiteral("failure"));
            xml.writeAttribute(QStringLiteral("message"), XmlText(check.strMessage));
            xml.writeAttribute(QStringLiteral("type"), QStringLiteral("check"));
            xml.writeCharacters(XmlText(check.strScreen));
            xml.writeEndElement();
        }
        xml.writeEndElement();
    }
    // This case comes after the checks, so a run with failed checks that then loses its link shows
    // both. Its time is zero; the stretch since the last check appears only in the suite's total.
    if (bError) {
        xml.writeStartElement(QStringLiteral("testcase"));
        xml.writeAttribute(QStringLiteral("name"), XmlText(run.result.strMessage));
        xml.writeAttribute(QStringLiteral("classname"), XmlText(run.strSuite));
        xml.writeAttribute(QStringLiteral("time"), Seconds(0));
        xml.writeStartElement(QStringLiteral("error"));
        xml.writeAttribute(QStringLiteral("message"), XmlText(run.result.strMessage));
        // Finished and CheckFailed cannot get here, so the last choice covers the ends that are
        // neither a script error nor a stop.
        xml.writeAttribute(QStringLiteral("type"),
                           run.result.end == ScriptEnd::ScriptError ? QStringLiteral("script")
                           : run.result.end == ScriptEnd::Stopped   ? QStringLiteral("stopped")
                                                                    : QStringLiteral("link"));
        xml.writeCharacters(XmlText(run.strErrorScreen));
        xml.writeEndElement();
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return text.toStdString();
}

bool WriteJUnitReport(const std::string &strPath, const CJUnitRun &run, std::string &strError)
{
    // Written whole or not at all: a CI server must not read half a report.
    QSaveFile file(QString::fromStdString(strPath));
    const std::string strText = JUnitReportText(run);
    // The steps run in this order and stop at the first failure. Until commit succeeds, an earlier
    // report at this path stays as it was, and QSaveFile discards its temporary file.
    if (file.open(QIODevice::WriteOnly) &&
        file.write(strText.data(), static_cast<qint64>(strText.size())) ==
            static_cast<qint64>(strText.size()) &&
        file.commit())
        return true;
    strError = "the report " + strPath + " could not be written: " + file.errorString().toStdString();
    return false;
}
