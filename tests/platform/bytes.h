#pragma once
// A byte string written as numbers, as the Telnet sequences are given.

#include <initializer_list>
#include <string>

inline std::string Bytes(std::initializer_list<int> bytes)
{
    std::string str;
    for (const int n : bytes)
        str += static_cast<char>(n);
    return str;
}
