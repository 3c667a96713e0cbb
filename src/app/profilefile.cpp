#include "app/profilefile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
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
    std::string strEnd; // "\r\n", "\n" or empty for a last line without one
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
    const std::string &v = parsed.strValue;
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
        parsed.strValue = v.substr(1, v.size() - 2);
    return parsed;
}

std::vector<CLine> SplitLines(const std::string &strFile)
{
    std::vector<CLine> lines;
    size_t nAt = 0;
    while (nAt < strFile.size()) {
        const size_t nLf = strFile.find('\n', nAt);
        CLine line;
        if (nLf == std::string::npos) {
            line.strText = strFile.substr(nAt);
            nAt = strFile.size();
        } else {
            size_t nEnd = nLf;
            if (nEnd > nAt && strFile[nEnd - 1] == '\r')
                --nEnd;
            line.strText = strFile.substr(nAt, nEnd - nAt);
            line.strEnd = strFile.substr(nEnd, nLf + 1 - nEnd);
            nAt = nLf + 1;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string ErrnoText(int nErr)
{
    switch (nErr) {
    case EACCES:
    case EPERM:
        return "permission denied";
    case EROFS:
        return "read-only file system";
    case ENOSPC:
        return "no space left on the device";
    case EDQUOT:
        return "disk quota exceeded";
    case ENOENT:
        return "the folder does not exist";
    case ENOTDIR:
        return "a part of the path is not a folder";
    case EISDIR:
        return "the path is a folder";
    default:
        return std::strerror(nErr);
    }
}

// 0, or the errno value of the failed call.
int ReadWholeFile(const std::string &strPath, std::string &strText)
{
    strText.clear();
    const int fd = ::open(strPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    char buf[4096];
    int nErr = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            strText.append(buf, static_cast<size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            nErr = errno;
            break;
        }
    }
    ::close(fd);
    return nErr;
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
            // Only the first section of a name counts, as with the platform's functions.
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
        !strValue.empty() && (IsBlank(strValue.front()) || IsBlank(strValue.back()) ||
                              (strValue.size() >= 2 && strValue.front() == '"' && strValue.back() == '"'));
    return bQuote ? '"' + strValue + '"' : strValue;
}

std::string Replace(const std::string &strText, const std::string &strSection, const std::string &strKey,
                    const std::string &strValue)
{
    std::vector<CLine> lines = SplitLines(strText);
    // New lines take the file's own line end; a new file gets LF.
    std::string strEol = "\n";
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
            bInSection = !bSeen && EqualNoCase(parsed.strName, strSection);
            if (bInSection) {
                bSeen = true;
                nInsertAfter = i;
            }
        } else if (parsed.kind == LineKind::Key && bInSection) {
            if (EqualNoCase(parsed.strName, strKey)) {
                // Keep the key as written and the blanks before the value.
                lines[i].strText = lines[i].strText.substr(0, parsed.nValueAt) + ValueText(strValue);
                std::string strOut;
                for (const CLine &line : lines)
                    strOut += line.strText + line.strEnd;
                return strOut;
            }
            nInsertAfter = i;
        }
    }

    const CLine newKey{strKey + '=' + ValueText(strValue), strEol};
    if (nInsertAfter != std::string::npos) {
        if (lines[nInsertAfter].strEnd.empty())
            lines[nInsertAfter].strEnd = strEol;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(nInsertAfter) + 1, newKey);
    } else {
        if (!lines.empty() && lines.back().strEnd.empty())
            lines.back().strEnd = strEol;
        lines.push_back(CLine{'[' + strSection + ']', strEol});
        lines.push_back(newKey);
    }
    std::string strOut;
    for (const CLine &line : lines)
        strOut += line.strText + line.strEnd;
    return strOut;
}

int Fail(std::string *pstrReason, const std::string &strWhat, int nErr)
{
    if (pstrReason)
        *pstrReason = strWhat + ": " + ErrnoText(nErr);
    return 0;
}

// The whole text, then to the medium; 0 or an errno value.
int WriteAndSync(int fd, const std::string &strText)
{
    size_t nDone = 0;
    while (nDone < strText.size()) {
        const ssize_t n = ::write(fd, strText.data() + nDone, strText.size() - nDone);
        if (n >= 0)
            nDone += static_cast<size_t>(n);
        else if (errno != EINTR)
            return errno;
    }
    return ::fsync(fd) != 0 ? errno : 0;
}

int RewriteInPlace(const std::string &strPath, const std::string &strText, std::string *pstrReason)
{
    const int fd = ::open(strPath.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return Fail(pstrReason, "can't write " + strPath, errno);
    int nErr = WriteAndSync(fd, strText);
    if (::close(fd) != 0 && !nErr && errno != EINTR)
        nErr = errno;
    return nErr ? Fail(pstrReason, "can't write " + strPath, nErr) : 1;
}

// Writes strText to a temporary file beside strPath and renames it over strPath.
int ReplaceFile(const std::string &strPath, const std::string &strText, std::string *pstrReason)
{
    // Through a symbolic link the file it names is replaced, not the link.
    std::string strTarget = strPath;
    if (char *pReal = ::realpath(strPath.c_str(), nullptr)) {
        strTarget = pReal;
        std::free(pReal);
    }
    const size_t nSlash = strTarget.rfind('/');
    const std::string strDir =
        nSlash == std::string::npos ? std::string(".") : strTarget.substr(0, nSlash + 1);

    std::string strTemp = strTarget + ".XXXXXX";
    const int fd = ::mkostemp(strTemp.data(), O_CLOEXEC);
    if (fd < 0) {
        const int nTempErr = errno;
        // A folder that takes no new file may still hold a writable settings file (an
        // installed program with its file made writable): then it is rewritten in place.
        if ((nTempErr == EACCES || nTempErr == EROFS || nTempErr == EPERM) &&
            ::access(strTarget.c_str(), W_OK) == 0)
            return RewriteInPlace(strTarget, strText, pstrReason);
        return Fail(pstrReason, "can't create a file in " + strDir, nTempErr);
    }

    // mkostemp makes the file private; give it the old file's mode, or the usual one.
    struct stat st;
    mode_t nMode;
    if (::stat(strTarget.c_str(), &st) == 0) {
        nMode = st.st_mode & 07777;
    } else {
        const mode_t nMask = ::umask(0);
        ::umask(nMask);
        nMode = 0666 & ~nMask;
    }
    int nErr = 0;
    if (::fchmod(fd, nMode) != 0)
        nErr = errno;
    if (!nErr)
        nErr = WriteAndSync(fd, strText);
    if (::close(fd) != 0 && !nErr && errno != EINTR)
        nErr = errno;
    if (!nErr && ::rename(strTemp.c_str(), strTarget.c_str()) != 0)
        nErr = errno;
    if (nErr) {
        ::unlink(strTemp.c_str());
        return Fail(pstrReason, "can't write " + strTarget, nErr);
    }
    // Make the rename itself durable.
    const int fdDir = ::open(strDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdDir >= 0) {
        ::fsync(fdDir);
        ::close(fdDir);
    }
    return 1;
}

} // namespace

int GetProfileValue(const std::string &strSection, const std::string &strKey, std::string &strValue,
                    const std::string &strFile)
{
    std::string strText;
    if (ReadWholeFile(strFile, strText) != 0)
        return 0;
    return FindValue(strText, strSection, strKey, strValue) ? 1 : 0;
}

int GetPrivateProfileString(const std::string &strSection, const std::string &strKey,
                            const std::string &strDefault, std::string &strReturned, int nSize,
                            const std::string &strFile)
{
    std::string strValue;
    if (!GetProfileValue(strSection, strKey, strValue, strFile))
        strValue = strDefault;
    const size_t nMax = nSize > 0 ? static_cast<size_t>(nSize - 1) : 0;
    strReturned = strValue.substr(0, nMax);
    return static_cast<int>(strReturned.size());
}

int WritePrivateProfileString(const std::string &strSection, const std::string &strKey,
                              const std::string &strValue, const std::string &strFile,
                              std::string *pstrReason)
{
    std::string strText;
    // A file that is there but can't be read must not be replaced by a new one.
    const int nErr = ReadWholeFile(strFile, strText);
    if (nErr != 0 && nErr != ENOENT)
        return Fail(pstrReason, "can't read " + strFile, nErr);
    return ReplaceFile(strFile, Replace(strText, strSection, strKey, strValue), pstrReason);
}
