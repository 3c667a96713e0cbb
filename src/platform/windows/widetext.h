#pragma once
// UTF-8, the program's own text, to and from the UTF-16 that Windows' wide calls take.

#include <string>

std::wstring WideFromUtf8(const std::string &str);
std::string Utf8FromWide(const std::wstring &wstr);

// A file's path for Windows' wide file calls, at any length. A path that could reach the
// 260-character limit is made absolute in the \\?\ form, which every system takes; the
// manifest's long-path awareness lifts the limit only where long paths are switched on.
// Shorter paths stay as they are: the form turns off the folding of '/' and "..".
std::wstring WidePathFromUtf8(const std::string &strPath);
