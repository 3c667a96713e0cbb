#pragma once
// The file operations under the settings file, one implementation per platform.
// Error codes are the platform's (errno values, Win32 error codes).

#include <string>

// The whole file; 0 or the code of the failed call.
int ReadWholeFile(const std::string &strPath, std::string &strText);

// True for the code of a file (or its folder) that is not there.
bool IsMissingFileError(int nErr);

// A file error in the words of the settings messages.
std::string FileErrorText(int nErr);

// Replaces the file with strText as a whole (temporary file beside it, synced, renamed
// over it), so that a crash never leaves half a file; 1, or 0 with the reason in
// *pstrReason when given.
int ReplaceWholeFile(const std::string &strPath, const std::string &strText, std::string *pstrReason);
