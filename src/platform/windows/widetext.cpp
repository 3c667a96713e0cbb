#include "platform/windows/widetext.h"

#include "platform/windows/windowsapi.h"

std::wstring WideFromUtf8(const std::string &str)
{
    if (str.empty())
        return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, str.data(), static_cast<int>(str.size()), nullptr, 0);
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
