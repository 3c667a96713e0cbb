#pragma once
// The file operations under the settings file, one implementation per platform.
// Error codes are the platform's (errno values, Win32 error codes).

#include <string>

// Codes of our own beside the platform's, which are all positive.
constexpr int FILE_ERROR_NOT_REGULAR = -1; // a folder, device, FIFO or socket in its place
constexpr int FILE_ERROR_TOO_LARGE = -2;   // more than PROFILE_FILE_MAX bytes
constexpr int FILE_ERROR_READ_ONLY = -3;   // the user took the write permission away

// Far above any real settings file; a file that size is taken for something else.
constexpr long long PROFILE_FILE_MAX = 256LL * 1024 * 1024;

// The line end of a new settings file: LF on POSIX, CR LF on Windows.
extern const char *const NEW_FILE_LINE_END;

// The whole file; 0 or the code of the failed call. Only a regular file is read, opened so
// that nothing in its place can block, and at most PROFILE_FILE_MAX bytes of it.
int ReadWholeFile(const std::string &strPath, std::string &strText);

// True for the code of a file (or its folder) that is not there.
bool IsMissingFileError(int nErr);

// A file error in the words of the settings messages.
std::string FileErrorText(int nErr);

// Replaces the file with strText as a whole (temporary file beside it, synced, renamed
// over it), so that a crash never leaves half a file; 1, or 0 with the reason in
// *pstrReason when given. The temporary file has one fixed name, "<file>.new": what a save
// cut short leaves there is reused by the next, and a failed replacement leaves nothing.
// When the folder takes no new file but the file itself is writable, it is rewritten in
// place, so that a failure leaves it intact or at least as long as it was, never cut
// short. A file without write permission is left alone (FILE_ERROR_READ_ONLY).
int ReplaceWholeFile(const std::string &strPath, const std::string &strText, std::string *pstrReason);
