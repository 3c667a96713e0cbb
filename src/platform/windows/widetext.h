#pragma once
// UTF-8, the program's own text, to and from the UTF-16 that Windows' wide calls take.

#include <string>

std::wstring WideFromUtf8(const std::string &str);
std::string Utf8FromWide(const std::wstring &wstr);
