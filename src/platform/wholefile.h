#pragma once
// A file written whole in one go (a saved screen picture). It is opened without waiting
// for anything: a pipe or socket, whose reader decides when an open or a write returns,
// is refused instead of holding up the window.

#include <string>

// A code of our own for a pipe or socket; the platform's codes are all positive.
constexpr int WHOLE_FILE_PIPE = -2;

// Creates or truncates strPath (UTF-8) and writes strBytes to it. 0, or the platform's
// error code (WHOLE_FILE_PIPE for a pipe or socket). A regular file that could not be
// written whole is removed again.
int WriteWholeFile(const std::string &strPath, const std::string &strBytes);

// An error code of WriteWholeFile in words, lower case: "permission denied".
std::string WholeFileErrorText(int nError);
