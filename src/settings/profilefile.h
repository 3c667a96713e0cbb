#pragma once
// INI files read and written the way the program's settings have always been kept:
// section and key names match regardless of letter case, white space around keys and
// values is ignored, a value in a pair of double or single quotes loses them, lines end
// in LF, CR LF or CR, and a UTF-16 file with a byte-order mark is read and written back
// as UTF-16 (see profiletext.h). Replacing a value keeps every other byte of the file
// (comments, foreign sections, line ends); a missing file, section or key is created.
// Nothing is escaped: a key may contain spaces.
//
// A write replaces the file as a whole (temporary file in the same folder, synced,
// then renamed over the old one), so a crash never leaves half a file behind.

#include <string>
#include <vector>

// Reads a value. A missing or unreadable file, section or key gives strDefault. At most
// nSize - 1 characters are copied into strReturned; the result is the number copied,
// so 0 only for a key present with an empty value (or an empty default). Named so that
// no <windows.h> macro matches (GetPrivateProfileString).
int ReadProfileString(const std::string &strSection, const std::string &strKey, const std::string &strDefault,
                      std::string &strReturned, int nSize, const std::string &strFile);

// The whole value without any length limit; 0 when the file, section or key is missing.
int GetProfileValue(const std::string &strSection, const std::string &strKey, std::string &strValue,
                    const std::string &strFile);

// Creates or replaces one key's value; 1 on success, 0 on failure with the reason in
// *pstrReason when given (WritePrivateProfileString).
int StoreProfileString(const std::string &strSection, const std::string &strKey, const std::string &strValue,
                       const std::string &strFile, std::string *pstrReason = nullptr);

// One change of a key: its new value, or its removal (a missing key stays missing).
struct CProfileEdit
{
    std::string strSection;
    std::string strKey;
    std::string strValue;
    bool bRemove = false;
};

// Whether a text can be a section, key or value: a line break or a NUL would end the
// line early and turn the rest into lines of its own.
bool IsStorableProfileText(const std::string &str);

// The changes in their order, with one read and one write of the file: either all of
// them reach it or none does. 1, or 0 with the reason in *pstrReason when given; an
// edit with a text that can't be stored leaves the file untouched.
int WritePrivateProfileStrings(const std::vector<CProfileEdit> &edits, const std::string &strFile,
                               std::string *pstrReason = nullptr);
