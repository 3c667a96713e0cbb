/*
 * Converts between Windows-1252 bytes and UTF-16, one unit per byte in both directions. Encoding
 * searches the decoder's own table, so the two directions can't disagree.
 */
#include "engine/cp1252.h"

#include <string>

char16_t Cp1252ToUnicode(unsigned char ch)
{
    // 0x80..0x9F differ from Latin-1; 0 marks the five bytes that have no character.
    static constexpr char16_t high[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
    };
    if (ch >= 0x80 && ch <= 0x9F) {
        const char16_t u = high[ch - 0x80];
        return u ? u : CP1252_PLACEHOLDER;
    }
    return static_cast<char16_t>(ch);
}

std::u16string DecodeCp1252(std::string_view str)
{
    std::u16string out;
    out.reserve(str.size());
    // The cast matters where char is signed: byte 0x80 would otherwise be a negative value.
    for (const char ch : str)
        out.push_back(Cp1252ToUnicode(static_cast<unsigned char>(ch)));
    return out;
}

std::string EncodeCp1252(std::u16string_view str)
{
    std::string out;
    out.reserve(str.size());
    for (const char16_t u : str) {
        char chOut = '?';
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            chOut = static_cast<char>(u);
        } else if (u != CP1252_PLACEHOLDER) {
            // The euro sign 0x20AC is found at 0x80. The placeholder is kept out of this search
            // because it would match 0x81, the first byte without a character.
            for (int b = 0x80; b <= 0x9F; ++b) {
                if (Cp1252ToUnicode(static_cast<unsigned char>(b)) == u) {
                    chOut = static_cast<char>(b);
                    break;
                }
            }
        }
        out += chOut;
    }
    return out;
}
