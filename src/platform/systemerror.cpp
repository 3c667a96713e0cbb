#include "platform/systemerror.h"

#include <cctype>

std::string SystemPhrase(std::string str, int nCode)
{
    while (!str.empty() &&
           (str.back() == '\n' || str.back() == '\r' || str.back() == ' ' || str.back() == '.'))
        str.pop_back();
    if (str.empty())
        return "error " + std::to_string(nCode);
    // Lower case for a sentence's first word, not for a name such as "I/O".
    if (str.size() > 1 && std::isupper(static_cast<unsigned char>(str[0])) &&
        std::islower(static_cast<unsigned char>(str[1])))
        str[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(str[0])));
    return str;
}

