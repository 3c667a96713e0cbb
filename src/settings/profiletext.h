#pragma once
// The stored form of a settings file. Windows' profile functions read a UTF-16 file that
// starts with a byte-order mark (Notepad's "Unicode") as well as 8-bit text, so both
// are read here; a UTF-16 file is handled as UTF-8 and written back in its own form, so
// that Windows and this program keep reading the same values from it.

#include <string>

enum class ProfileEncoding
{
    Bytes,   // 8-bit text, taken as it is
    Utf16Le, // FF FE
    Utf16Be, // FE FF
};

struct CProfileText
{
    ProfileEncoding encoding = ProfileEncoding::Bytes;
    std::string strText; // without the UTF-16 byte-order mark; UTF-8 when the file is UTF-16
    bool bExact = true;  // false: UTF-16 that UTF-8 can't hold unchanged (stray surrogate, odd length)
};

CProfileText DecodeProfileText(const std::string &strBytes);

// The file's bytes for strText in the encoding of text, or false when that encoding
// can't carry strText (a UTF-16 file whose text is not valid UTF-8, or one read inexactly).
bool EncodeProfileText(const CProfileText &text, const std::string &strText, std::string &strBytes);
