#include "settings/profilefile.h"

#include "platform/profilefileio.h"
#include "settings/profiletext.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

namespace {

bool IsBlank(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\f' || ch == '\v';
}

std::string Trim(const std::string &str, size_t nBegin, size_t nEnd)
{
    while (nBegin < nEnd && IsBlank(str[nBegin]))
        ++nBegin;
    while (nEnd > nBegin && IsBlank(str[nEnd - 1]))
        --nEnd;
    return str.substr(nBegin, nEnd - nBegin);
}

bool EqualNoCase(const std::string &a, const std::string &b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) {
                   return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

// One line of the file as found, without its line end.
struct CLine
{
    std::string strText;
    std::string strEnd; // "\r\n", "\n", "\r" or empty for a last line without one
};

enum class LineKind
{
    Other, // blank, comment or anything else: kept, never looked at
    Section,
    Key,
};

struct CParsed
{
    LineKind kind = LineKind::Other;
    std::string strName;  // section or key name, trimmed
    size_t nValueAt = 0;  // key lines: where the value (after blanks) begins
    std::string strValue; // key lines: trimmed, quotes removed
};

// A value in a pair of the same quotes loses them, double or single, as with Windows.
bool IsQuoted(const std::string &str)
{
    return str.size() >= 2 && (str.front() == '"' || str.front() == '\'') && str.back() == str.front();
}

CParsed ParseLine(const std::string &strLine, bool bFirst)
{
    CParsed parsed;
    size_t nAt = 0;
    // A byte-order mark in front of the first line is not part of a name.
    if (bFirst && strLine.compare(0, 3, "\xEF\xBB\xBF") == 0)
        nAt = 3;
    while (nAt < strLine.size() && IsBlank(strLine[nAt]))
        ++nAt;
    if (nAt == strLine.size() || strLine[nAt] == ';' || strLine[nAt] == '#')
        return parsed;
    if (strLine[nAt] == '[') {
        const size_t nClose = strLine.find(']', nAt + 1);
        if (nClose == std::string::npos)
            return parsed;
        parsed.kind = LineKind::Section;
        parsed.strName = Trim(strLine, nAt + 1, nClose);
        return parsed;
    }
    const size_t nEq = strLine.find('=', nAt);
    if (nEq == std::string::npos)
        return parsed;
    parsed.strName = Trim(strLine, nAt, nEq);
    if (parsed.strName.empty())
        return parsed;
    parsed.kind = LineKind::Key;
    size_t nValue = nEq + 1;
    while (nValue < strLine.size() && IsBlank(strLine[nValue]))
        ++nValue;
    parsed.nValueAt = nValue;
    parsed.strValue = Trim(strLine, nValue, strLine.size());
    if (IsQuoted(parsed.strValue))
        parsed.strValue = parsed.strValue.substr(1, parsed.strValue.size() - 2);
    return parsed;
}

// Lines end in LF, CR LF or a CR alone (as Windows' profile functions read them).
std::vector<CLine> SplitLines(const std::string &strFile)
{
    std::vector<CLine> lines;
    size_t nAt = 0;
    while (nAt < strFile.size()) {
        const size_t nEnd = std::min(strFile.find_first_of("\r\n", nAt), strFile.size());
        size_t nNext = nEnd;
        if (nNext < strFile.size())
            nNext += strFile.compare(nEnd, 2, "\r\n") == 0 ? 2 : 1;
        lines.push_back(CLine{strFile.substr(nAt, nEnd - nAt), strFile.substr(nEnd, nNext - nEnd)});
        nAt = nNext;
    }
    return lines;
}

// Looks a key up in the file's text; false when the section or the key is missing.
bool FindValue(const std::string &strText, const std::string &strSection, const std::string &strKey,
               std::string &strValue)
{
    const std::vector<CLine> lines = SplitLines(strText);
    bool bInSection = false;
    bool bSeen = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const CParsed parsed = ParseLine(lines[i].strText, i == 0);
        if (parsed.kind == LineKind::Section) {
            // Only the first section of a name counts, as with Windows' profile functions.
            if (bInSection)
                return false;
            bInSection = !bSeen && EqualNoCase(parsed.strName, strSection);
            bSeen = bSeen || bInSection;
        } else if (parsed.kind == LineKind::Key && bInSection && EqualNoCase(parsed.strName, strKey)) {
            strValue = parsed.strValue;
            return true;
        }
    }
    return false;
}

std::string ValueText(const std::string &strValue)
{
    // Blanks at either end, or quotes of its own, would be lost on reading without quotes.
    const bool bQuote =
        !strValue.empty() && (IsBlank(strValue.front()) || IsBlank(strValue.back()) || IsQuoted(strValue));
    return bQuote ? '"' + strValue + '"' : strValue;
}

std::string JoinLines(const std::vector<CLine> &lines)
{
    size_t nSize = 0;
    for (const CLine &line : lines)
        nSize += line.strText.size() + line.strEnd.size();
    std::string strOut;
    strOut.reserve(nSize);
    for (const CLine &line : lines)
        strOut.append(line.strText).append(line.strEnd);
    return strOut;
}

// Sets (or removes) one key in the file's lines.
void ApplyEdit(std::vector<CLine> &lines, const CProfileEdit &edit)
{
    // New lines take the file's own line end; a new file gets the platform's.
    std::string strEol = NEW_FILE_LINE_END;
    for (const CLine &line : lines) {
        if (!line.strEnd.empty()) {
            strEol = line.strEnd;
            break;
        }
    }

    bool bInSection = false;
    bool bSeen = false;
    size_t nInsertAfter = std::string::npos; // last key line (or header) of our section
    for (size_t i = 0; i < lines.size(); ++i) {
        const CParsed parsed = ParseLine(lines[i].strText, i == 0);
        if (parsed.kind == LineKind::Section) {
            if (bInSection)
                break;
            bInSection = !bSeen && EqualNoCase(parsed.strName, edit.strSection);
            if (bInSection) {
                bSeen = true;
                nInsertAfter = i;
            }
        } else if (parsed.kind == LineKind::Key && bInSection) {
            if (EqualNoCase(parsed.strName, edit.strKey)) {
                if (edit.bRemove) {
                    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
                    return;
                }
                // Keep the key as written and the blanks before the value.
                lines[i].strText = lines[i].strText.substr(0, parsed.nValueAt) + ValueText(edit.strValue);
                return;
            }
            nInsertAfter = i;
        }
    }
    if (edit.bRemove)
        return;

    const CLine newKey{edit.strKey + '=' + ValueText(edit.strValue), strEol};
    if (nInsertAfter != std::string::npos) {
        if (lines[nInsertAfter].strEnd.empty())
            lines[nInsertAfter].strEnd = strEol;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(nInsertAfter) + 1, newKey);
    } else {
        if (!lines.empty() && lines.back().strEnd.empty())
            lines.back().strEnd = strEol;
        lines.push_back(CLine{'[' + edit.strSection + ']', strEol});
        lines.push_back(newKey);
    }
}

} // namespace

int GetProfileValue(const std::string &strSection, const std::string &strKey, std::string &strValue,
                    const std::string &strFile)
{
    std::string strBytes;
    if (ReadWholeFile(strFile, strBytes) != 0)
        return 0;
    return FindValue(DecodeProfileText(strBytes).strText, strSection, strKey, strValue) ? 1 : 0;
}

int ReadProfileString(const std::string &strSection, const std::string &strKey, const std::string &strDefault,
                      std::string &strReturned, int nSize, const std::string &strFile)
{
    std::string strValue;
    if (!GetProfileValue(strSection, strKey, strValue, strFile))
        strValue = strDefault;
    const size_t nMax = nSize > 0 ? static_cast<size_t>(nSize - 1) : 0;
    strReturned = strValue.substr(0, nMax);
    return static_cast<int>(strReturned.size());
}

int StoreProfileString(const std::string &strSection, const std::string &strKey, const std::string &strValue,
                       const std::string &strFile, std::string *pstrReason)
{
    return WritePrivateProfileStrings({CProfileEdit{strSection, strKey, strValue}}, strFile, pstrReason);
}

bool IsStorableProfileText(const std::string &str)
{
    return str.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

int WritePrivateProfileStrings(const std::vector<CProfileEdit> &edits, const std::string &strFile,
                               std::string *pstrReason)
{
    for (const CProfileEdit &edit : edits) {
        if (!IsStorableProfileText(edit.strSection) || !IsStorableProfileText(edit.strKey) ||
            !IsStorableProfileText(edit.strValue)) {
            if (pstrReason)
                *pstrReason = "can't write " + strFile + ": the value of " + edit.strKey +
                              " holds a line break or a NUL, which the file can't store";
            return 0;
        }
    }
    std::string strBytes;
    // A file that is there but can't be read must not be replaced by a new one.
    const int nErr = ReadWholeFile(strFile, strBytes);
    if (nErr != 0 && !IsMissingFileError(nErr)) {
        if (pstrReason)
            *pstrReason = "can't read " + strFile + ": " + FileErrorText(nErr);
        return 0;
    }
    CProfileText text = DecodeProfileText(strBytes);
    std::vector<CLine> lines = SplitLines(text.strText);
    text.strText.clear();
    for (const CProfileEdit &edit : edits)
        ApplyEdit(lines, edit);
    // Text in another form than the file's would make it read differently elsewhere.
    if (!EncodeProfileText(text, JoinLines(lines), strBytes)) {
        if (pstrReason)
            *pstrReason = "can't write " + strFile + ": its UTF-16 text can't be kept as it is";
        return 0;
    }
    return ReplaceWholeFile(strFile, strBytes, pstrReason);
}
