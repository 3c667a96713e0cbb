#pragma once
// Byte strings of the program's code page as Qt text, for every window that shows them,
// and Qt text as such bytes for the messages and log lines built from it.

#include "engine/cp1252.h"

#include <QString>

#include <string>

inline QString FromCodePage(const std::string &str)
{
    const std::u16string u = DecodeCp1252(str);
    return QString::fromUtf16(u.data(), static_cast<qsizetype>(u.size()));
}

// Characters the code page lacks become '?'.
inline std::string ToCodePage(const QString &str)
{
    return EncodeCp1252(std::u16string_view(reinterpret_cast<const char16_t *>(str.utf16()),
                                            static_cast<size_t>(str.size())));
}
