/*
 * Turns the raw bytes of a settings file into text and back. Decoding looks for a two-byte UTF-16
 * mark: without one the bytes pass through as they are, with one each character becomes UTF-8.
 * Encoding needs the CProfileText that came from decoding, because its encoding and bExact decide
 * the form written and whether anything may be written. So a caller decodes first, edits the text
 * and hands both to the encoder.
 */
#include "settings/profiletext.h"

#include <cstdint>

namespace {

constexpr char32_t REPLACEMENT_CHAR = 0xFFFD;

void AppendUtf8(std::string &str, char32_t ch)
{
    if (ch < 0x80) {
        str += static_cast<char>(ch);
    } else if (ch < 0x800) {
        str += static_cast<char>(0xC0 | (ch >> 6));
        str += static_cast<char>(0x80 | (ch & 0x3F));
    } else if (ch < 0x10000) {
        str += static_cast<char>(0xE0 | (ch >> 12));
        str += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        str += static_cast<char>(0x80 | (ch & 0x3F));
    } else {
        str += static_cast<char>(0xF0 | (ch >> 18));
        str += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
        str += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        str += static_cast<char>(0x80 | (ch & 0x3F));
    }
}

// The next code point of UTF-8 text, or false for a malformed, overlong or surrogate one.
bool NextUtf8(const std::string &str, size_t &nAt, char32_t &ch)
{
    // char may be signed, so a byte such as 0xC3 has to become unsigned before it is masked and
    // compared.
    const auto byte = [&str](size_t i) { return static_cast<uint8_t>(str[i]); };
    const uint8_t b0 = byte(nAt);
    size_t nMore = 0;
    char32_t nMin = 0;
    if (b0 < 0x80) {
        ch = b0;
    } else if ((b0 & 0xE0) == 0xC0) {
        ch = b0 & 0x1F, nMore = 1, nMin = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        ch = b0 & 0x0F, nMore = 2, nMin = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        ch = b0 & 0x07, nMore = 3, nMin = 0x10000;
    } else {
        return false;
    }
    // A sequence cut off by the end of the text fails here, before the loop could read past it.
    if (nAt + nMore >= str.size())
        return false;
    for (size_t i = 1; i <= nMore; ++i) {
        if ((byte(nAt + i) & 0xC0) != 0x80)
            return false;
        ch = (ch << 6) | (byte(nAt + i) & 0x3F);
    }
    // nMin rejects overlong forms: C0 AF decodes to 0x2F, below the 0x80 that two bytes must
    // reach.
    if (ch < nMin || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF))
        return false;
    nAt += nMore + 1;
    return true;
}

} // namespace

CProfileText DecodeProfileText(const std::string &strBytes)
{
    CProfileText text;
    const bool bLe = strBytes.compare(0, 2, "\xFF\xFE") == 0;
    const bool bBe = strBytes.compare(0, 2, "\xFE\xFF") == 0;
    if (!bLe && !bBe) {
        text.strText = strBytes;
        return text;
    }
    text.encoding = bLe ? ProfileEncoding::Utf16Le : ProfileEncoding::Utf16Be;
    // The loop below works on pairs and drops an odd last byte, so such a file could not be
    // rebuilt.
    text.bExact = strBytes.size() % 2 == 0;
    const auto unit = [&strBytes, bLe](size_t i) {
        const auto lo = static_cast<uint8_t>(strBytes[bLe ? i : i + 1]);
        const auto hi = static_cast<uint8_t>(strBytes[bLe ? i + 1 : i]);
        return static_cast<char32_t>(lo | (hi << 8));
    };
    text.strText.reserve(strBytes.size() / 2);
    for (size_t i = 2; i + 1 < strBytes.size(); i += 2) {
        char32_t ch = unit(i);
        if (ch >= 0xD800 && ch <= 0xDBFF && i + 3 < strBytes.size() && unit(i + 2) >= 0xDC00 &&
            unit(i + 2) <= 0xDFFF) {
            // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            ch = 0x10000 + ((ch - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
            i += 2;
        } else if (ch >= 0xD800 && ch <= 0xDFFF) {
            ch = REPLACEMENT_CHAR;
            text.bExact = false;
        }
        AppendUtf8(text.strText, ch);
    }
    return text;
}

bool EncodeProfileText(const CProfileText &text, const std::string &strText, std::string &strBytes)
{
    if (text.encoding == ProfileEncoding::Bytes) {
        strBytes = strText;
        return true;
    }
    // Encoding inexact text would write the replacement characters over what the file held, or
    // lose its last byte.
    if (!text.bExact)
        return false;
    const bool bLe = text.encoding == ProfileEncoding::Utf16Le;
    const auto put = [&strBytes, bLe](char32_t u) {
        const char lo = static_cast<char>(u & 0xFF);
        const char hi = static_cast<char>(u >> 8);
        strBytes += bLe ? lo : hi;
        strBytes += bLe ? hi : lo;
    };
    strBytes.clear();
    strBytes.reserve(2 + strText.size() * 2);
    put(0xFEFF);
    for (size_t nAt = 0; nAt < strText.size();) {
        char32_t ch = 0;
        // On failure strBytes already holds the part converted so far, so only a true result makes
        // it usable.
        if (!NextUtf8(strText, nAt, ch))
            return false;
        if (ch >= 0x10000) {
            put(0xD800 + ((ch - 0x10000) >> 10));
            put(0xDC00 + ((ch - 0x10000) & 0x3FF));
        } else {
            put(ch);
        }
    }
    return true;
}
