#include "settings/settings.h"

#include "link/serialport.h"
#include "platform/serialdevice.h"
#include "platform/settingslocation.h"
#include "settings/profilefile.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// The values are read as Windows' ReadProfileString reads them into a buffer of 30
// characters: longer values are cut.
constexpr int VALUE_BUFFER = 30;

// The decimal number, with an optional sign, that the text begins with, clamped to the
// int range; 0 when none.
int ClampedLeadingInt(const std::string &str)
{
    const long n = std::strtol(str.c_str(), nullptr, 10);
    if (n > INT_MAX)
        return INT_MAX;
    if (n < INT_MIN)
        return INT_MIN;
    return static_cast<int>(n);
}

int FirstDigit(const std::string &str)
{
    return static_cast<unsigned char>(str[0]) - '0';
}

std::string Number(int n)
{
    char sz[16];
    std::snprintf(sz, sizeof sz, "%d", n);
    return sz;
}

// A rate the driver would take as a custom divisor (4000000000, -1 read as 4294967295),
// or 0, is no rate the program offers: the default stands in, and the note says why.
void KeepRateInLimits(CSerialPort &port, const std::string &strInit, std::string *pstrNote)
{
    DCB dcb = port.GetDcb();
    if (dcb.BaudRate >= BAUD_RATE_MIN && dcb.BaudRate <= BAUD_RATE_MAX)
        return;
    dcb.BaudRate = BAUD_RATE_DEFAULT;
    port.SetDcb(dcb);
    if (!pstrNote)
        return;
    std::string strRate = strInit.substr(0, strInit.find(','));
    strRate.erase(0, strRate.find_first_not_of(' '));
    strRate.erase(strRate.find_last_not_of(' ') + 1);
    *pstrNote = "the settings file's baud rate " + strRate + " is not usable (" +
                std::to_string(BAUD_RATE_MIN) + " to " + std::to_string(BAUD_RATE_MAX) + "), " +
                std::to_string(BAUD_RATE_DEFAULT) + " is used";
}

} // namespace

std::string GetExeDirectory(const std::string &strProgramPath)
{
    const size_t nSlash = strProgramPath.rfind('/');
    if (nSlash == std::string::npos || nSlash == 0)
        return {};
    return strProgramPath.substr(0, nSlash + 1);
}

namespace {

// A "Port" value without a number reads as 0, so the index is -1 and opening fails with
// the message naming Com0.
constexpr CSettingKey SETTING_KEYS[] = {
    {"COM", "Port", "1",
     [](const std::string &str, CSettingValues &v) {
         v.port.SetPortIndex(std::max(ClampedLeadingInt(str), INT_MIN + 1) - 1);
     },
     [](const CSettingValues &v) { return Number(v.port.GetPortIndex() + 1); }},
    {"COM", "Handshake", "0",
     [](const std::string &str, CSettingValues &v) { v.port.SetHandshake(FirstDigit(str)); },
     [](const CSettingValues &v) { return Number(v.port.GetHandshake()); }},
    {"COM", "Init", "57600,n,8,1",
     [](const std::string &str, CSettingValues &v) {
         if (v.port.SetLineSettings(str))
             KeepRateInLimits(v.port, str, v.pstrLineNote);
     },
     [](const CSettingValues &v) { return v.port.GetLineSettings(); }},
    {"Other", "Log add infos", "1",
     [](const std::string &str, CSettingValues &v) { v.bLogAddInfos = FirstDigit(str); },
     [](const CSettingValues &v) { return Number(v.bLogAddInfos); }},
    {"Other", "list seriell comm", "0",
     [](const std::string &str, CSettingValues &v) { v.bLogOnScreen = FirstDigit(str); },
     [](const CSettingValues &v) { return Number(v.bLogOnScreen); }},
    {"Other", "Lettersize", "18",
     [](const std::string &str, CSettingValues &v) {
         v.nLetterSize = std::clamp(ClampedLeadingInt(str), static_cast<int>(LETTER_SIZE_MIN),
                                    static_cast<int>(LETTER_SIZE_MAX));
     },
     [](const CSettingValues &v) { return Number(v.nLetterSize); }},
};

std::vector<CProfileEdit> SettingsKeys(CSerialPort &port, int bLogAddInfos, int bLogOnScreen, int nLetterSize)
{
    const CSettingValues values{port, bLogAddInfos, bLogOnScreen, nLetterSize};
    std::vector<CProfileEdit> keys;
    for (const CSettingKey &key : SETTING_KEYS)
        keys.push_back({key.pszSection, key.pszKey, key.format(values)});
    return keys;
}

} // namespace

std::span<const CSettingKey> SettingKeys()
{
    return SETTING_KEYS;
}

int LoadSettings(const std::string &strIniPath, CSerialPort &port, int &bLogAddInfos, int &bLogOnScreen,
                 int &nLetterSize, std::string *pstrLineNote)
{
    if (pstrLineNote)
        pstrLineNote->clear();
    CSettingValues values{port, bLogAddInfos, bLogOnScreen, nLetterSize, pstrLineNote};
    std::string str;
    for (const CSettingKey &key : SETTING_KEYS) {
        if (!ReadProfileString(key.pszSection, key.pszKey, key.pszDefault, str, VALUE_BUFFER, strIniPath))
            return 0;
        key.apply(str, values);
    }
    return 1;
}

namespace {

std::optional<std::string> FileValue(const CProfileEdit &key, const std::string &strIniPath)
{
    std::string strValue;
    if (!GetProfileValue(key.strSection, key.strKey, strValue, strIniPath))
        return std::nullopt;
    return strValue;
}

} // namespace

CSettingsAtStart SettingsAtStart(const std::string &strIniPath, CSerialPort &port, int bLogAddInfos,
                                 int bLogOnScreen, int nLetterSize)
{
    CSettingsAtStart start;
    start.values = SettingsKeys(port, bLogAddInfos, bLogOnScreen, nLetterSize);
    for (const CProfileEdit &key : start.values)
        start.file.push_back(FileValue(key, strIniPath));
    return start;
}

int SaveSettings(const std::string &strIniPath, CSerialPort &port, int bLogAddInfos, int bLogOnScreen,
                 int nLetterSize, std::string *pstrReason, const CSettingsAtStart *pAtStart,
                 const std::map<int, std::string> *pDevices, const std::vector<CProfileEdit> *pExtra)
{
    CreateParentFolders(strIniPath);
    // One pass over the file: a large file is written once, not once per key, and a
    // failure leaves it as it was instead of half saved.
    std::vector<CProfileEdit> edits;
    const std::vector<CProfileEdit> keys = SettingsKeys(port, bLogAddInfos, bLogOnScreen, nLetterSize);
    for (size_t i = 0; i < keys.size(); ++i) {
        // A file left as it was still gets the values in force (an unreadable one is
        // replaced), so only an edit made during the run is kept.
        if (pAtStart && i < pAtStart->values.size() && keys[i].strValue == pAtStart->values[i].strValue) {
            const std::optional<std::string> strNow = FileValue(keys[i], strIniPath);
            if (strNow && !strNow->empty() && strNow != pAtStart->file[i])
                continue;
        }
        edits.push_back(keys[i]);
    }
    if (pDevices) {
        for (const auto &[nPort, strPath] : *pDevices)
            edits.push_back({"Devices", "Com" + Number(nPort), strPath, strPath.empty()});
    }
    if (pExtra)
        edits.insert(edits.end(), pExtra->begin(), pExtra->end());
    return WritePrivateProfileStrings(edits, strIniPath, pstrReason);
}

std::string ResolveDevicePath(const std::string &strIniPath, int nPortNumber)
{
    std::string strPath;
    if (GetProfileValue("Devices", "Com" + Number(nPortNumber), strPath, strIniPath) && !strPath.empty())
        return strPath;
    return DefaultDevicePath(nPortNumber);
}

int LoadReconnectSetting(const std::string &strIniPath)
{
    std::string str;
    if (ReadProfileString("COM", "Reconnect", "0", str, VALUE_BUFFER, strIniPath) == 0)
        return 0;
    return FirstDigit(str) == 1 ? 1 : 0;
}

std::vector<CProfileEdit> ReconnectSettingEdit(int bReconnect, int bReconnectAtStart)
{
    if (bReconnect == bReconnectAtStart)
        return {};
    return {{"COM", "Reconnect", Number(bReconnect)}};
}
