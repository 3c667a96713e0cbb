/*
 * Matches typed text against patterns before converting it, so that text that is no number and a
 * number out of range get different messages.
 */
#include "app/settingsdialog/unsignedfield.h"

#include <QRegularExpression>
#include <QString>

#include <climits>

std::string ReadUnsignedField(const QString &strText, unsigned nMin, unsigned nMax, unsigned &nValue)
{
    static const QRegularExpression reUnsigned(QStringLiteral("^\\s*\\+?(\\d+)\\s*$"));
    static const QRegularExpression reNegative(QStringLiteral("^\\s*-\\d+\\s*$"));
    const std::string strRange =
        "Please enter an integer between " + std::to_string(nMin) + " and " + std::to_string(nMax) + ".";
    const QRegularExpressionMatch match = reUnsigned.match(strText);
    if (!match.hasMatch()) {
        // A negative number is a number, just not one in range; the value is kept.
        return reNegative.match(strText).hasMatch() ? strRange : "Please enter an integer.";
    }
    bool bOk = false;
    const qulonglong n = match.captured(1).toULongLong(&bOk);
    // Too many digits for 64 bits fail the conversion, and anything above UINT_MAX is clamped to
    // it: with a 32-bit unsigned, 4294967296 is stored as 4294967295.
    nValue = bOk && n <= UINT_MAX ? static_cast<unsigned>(n) : UINT_MAX;
    if (nValue < nMin || nValue > nMax)
        return strRange;
    return {};
}
