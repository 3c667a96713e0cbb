#pragma once
// The device's bytes are shown as Windows-1252, the code page the device's texts are
// written in. Bytes that have no character there are shown as a placeholder.

#include <string>
#include <string_view>

inline constexpr char16_t CP1252_PLACEHOLDER = u'\uFFFD';

// The character for one byte; bytes without a character give CP1252_PLACEHOLDER.
char16_t Cp1252ToUnicode(unsigned char ch);

// A whole byte string; the result has exactly one UTF-16 unit per byte.
std::u16string DecodeCp1252(std::string_view str);

// The other way, for texts that go into the log file or to the device: characters without
// a byte in the code page (the placeholder included) become '?'.
std::string EncodeCp1252(std::u16string_view str);
