#pragma once
// Byte strings of the program's code page as Qt text, for every window that shows them.

#include "engine/cp1252.h"

#include <QString>

#include <string>

inline QString FromCodePage(const std::string &str)
{
    const std::u16string u = DecodeCp1252(str);
    return QString::fromUtf16(u.data(), static_cast<qsizetype>(u.size()));
}
