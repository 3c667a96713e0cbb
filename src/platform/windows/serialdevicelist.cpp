#include "platform/serialdevicelist.h"

#include "platform/windows/widetext.h"

#include "platform/windows/windowsapi.h"

#include <algorithm>
#include <cstdlib>

namespace {

int ComNumber(const std::string &strName)
{
    return strName.size() > 3 ? std::atoi(strName.c_str() + 3) : 0;
}

} // namespace

// The serial ports the drivers have announced: one value per port under
// HARDWARE\DEVICEMAP\SERIALCOMM, named after the driver's device, holding "COMn".
std::vector<CSerialDeviceInfo> ListSerialDevices(const std::string &)
{
    std::vector<CSerialDeviceInfo> devices;
    HKEY hKey = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &hKey) !=
        ERROR_SUCCESS)
        return devices;
    for (DWORD nIndex = 0;; ++nIndex) {
        wchar_t szName[256];
        wchar_t szData[64];
        DWORD nName = static_cast<DWORD>(std::size(szName));
        DWORD nData = sizeof szData - sizeof(wchar_t);
        DWORD nType = 0;
        const LONG nErr = ::RegEnumValueW(hKey, nIndex, szName, &nName, nullptr, &nType,
                                          reinterpret_cast<BYTE *>(szData), &nData);
        if (nErr == ERROR_NO_MORE_ITEMS)
            break;
        if (nErr != ERROR_SUCCESS || nType != REG_SZ)
            continue;
        szData[nData / sizeof(wchar_t)] = L'\0';
        const std::string strCom = Utf8FromWide(szData);
        devices.push_back({"\\\\.\\" + strCom, Utf8FromWide(szName)});
    }
    ::RegCloseKey(hKey);
    std::sort(devices.begin(), devices.end(), [](const CSerialDeviceInfo &a, const CSerialDeviceInfo &b) {
        return ComNumber(a.strPath.substr(4)) < ComNumber(b.strPath.substr(4));
    });
    return devices;
}

// Windows tells neither the holder of a port nor its rights without opening it, and
// opening drives the modem lines; a port is present when its DOS name exists.
DeviceAccess ProbeSerialDevice(const std::string &strPath, std::string *)
{
    std::string strName = strPath;
    if (strName.rfind("\\\\.\\", 0) == 0)
        strName = strName.substr(4);
    wchar_t szTarget[512];
    if (!strName.empty() && ::QueryDosDeviceW(WideFromUtf8(strName).c_str(), szTarget,
                                              static_cast<DWORD>(std::size(szTarget))) != 0)
        return DeviceAccess::Present;
    return ::GetFileAttributesW(WideFromUtf8(strPath).c_str()) != INVALID_FILE_ATTRIBUTES
               ? DeviceAccess::Present
               : DeviceAccess::Missing;
}
