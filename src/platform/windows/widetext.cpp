/*
 * Converts between UTF-8 and UTF-16 with Windows' own calls, first asking for the length and then
 * filling a string of that size; the path function adds the long-path prefix on top.
 */
#include "platform/windows/widetext.h"

#include "platform/windows/windowsapi.h"

std::wstring WideFromUtf8(const std::string &str)
{
    if (str.empty())
        return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, str.data(), static_cast<int>(str.size()), nullptr, 0);
    // The source length is passed in, so n counts no terminating null; a failed call gives an
    // empty string.
    std::wstring wstr(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
        ::MultiByteToWideChar(CP_UTF8, 0, str.data(), static_cast<int>(str.size()), wstr.data(), n);
    return wstr;
}

std::string Utf8FromWide(const std::wstring &wstr)
{
    if (wstr.empty())
        return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wstr.data(), static_cast<int>(wstr.size()), nullptr, 0,
                                        nullptr, nullptr);
    std::string str(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, wstr.data(), static_cast<int>(wstr.size()), str.data(), n, nullptr,
                              nullptr);
    return str;
}

std::wstring WidePathFromUtf8(const std::string &strPath)
{
    // CreateDirectory's limit is 12 below MAX_PATH, for an 8.3 name inside the folder.
    constexpr size_t SHORT_PATH_MAX = MAX_PATH - 12;
    const std::wstring wstr = WideFromUtf8(strPath);
    if (wstr.size() < SHORT_PATH_MAX || wstr.rfind(L"\\\\?\\", 0) == 0 || wstr.rfind(L"\\\\.\\", 0) == 0)
        return wstr;
    const DWORD nNeed = ::GetFullPathNameW(wstr.c_str(), 0, nullptr, nullptr);
    if (nNeed == 0)
        return wstr;
    // The sizing call counts the null and the filling call does not, so success means nGot <
    // nNeed; anything else falls back to the path as given.
    std::wstring wstrFull(nNeed, L'\0');
    const DWORD nGot = ::GetFullPathNameW(wstr.c_str(), nNeed, wstrFull.data(), nullptr);
    if (nGot == 0 || nGot >= nNeed)
        return wstr;
    wstrFull.resize(nGot);
    // \\server\share becomes \\?\UNC\server\share: substr(2) drops the two leading backslashes.
    if (wstrFull.rfind(L"\\\\", 0) == 0)
        return L"\\\\?\\UNC\\" + wstrFull.substr(2); // \\server\share\...
    return L"\\\\?\\" + wstrFull;
}
