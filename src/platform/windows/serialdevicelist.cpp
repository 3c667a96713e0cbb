#include "platform/serialdevicelist.h"

#include "platform/windows/widetext.h"

#include "platform/windows/windowsapi.h"

#include <setupapi.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

// The COM port interface class (ntddser.h) and the USB device's own product text.
constexpr GUID COMPORT_INTERFACE = {
    0x86E0D1E0, 0x8089, 0x11D0, {0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73}};
constexpr DEVPROPKEY BUS_REPORTED_DEVICE_DESC = {
    {0x540B947E, 0x8B40, 0x45BC, {0xA8, 0xA2, 0x6A, 0x0B, 0x89, 0x4C, 0xBD, 0xA2}}, 4};

int ComNumber(const std::string &strName)
{
    return strName.size() > 3 ? std::atoi(strName.c_str() + 3) : 0;
}

bool SameText(const std::string &a, const std::string &b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string RegistryProperty(HDEVINFO hSet, SP_DEVINFO_DATA &info, DWORD nProperty)
{
    wchar_t sz[256] = {};
    DWORD nType = 0;
    if (!::SetupDiGetDeviceRegistryPropertyW(hSet, &info, nProperty, &nType, reinterpret_cast<BYTE *>(sz),
                                             sizeof sz - sizeof(wchar_t), nullptr) ||
        nType != REG_SZ)
        return {};
    return Utf8FromWide(sz);
}

std::string BusReportedProduct(HDEVINFO hSet, SP_DEVINFO_DATA &info)
{
    wchar_t sz[256] = {};
    DEVPROPTYPE nType = 0;
    if (!::SetupDiGetDevicePropertyW(hSet, &info, &BUS_REPORTED_DEVICE_DESC, &nType,
                                     reinterpret_cast<BYTE *>(sz), sizeof sz - sizeof(wchar_t), nullptr, 0) ||
        nType != DEVPROP_TYPE_STRING)
        return {};
    return Utf8FromWide(sz);
}

std::string PortName(HDEVINFO hSet, SP_DEVINFO_DATA &info)
{
    const HKEY hKey = ::SetupDiOpenDevRegKey(hSet, &info, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (hKey == INVALID_HANDLE_VALUE)
        return {};
    wchar_t sz[64] = {};
    DWORD nSize = sizeof sz - sizeof(wchar_t);
    DWORD nType = 0;
    const LONG nErr =
        ::RegQueryValueExW(hKey, L"PortName", nullptr, &nType, reinterpret_cast<BYTE *>(sz), &nSize);
    ::RegCloseKey(hKey);
    return nErr == ERROR_SUCCESS && nType == REG_SZ ? Utf8FromWide(sz) : std::string();
}

// The ports that are present, by the names Device Manager shows ("USB Serial Port (COM5)")
// with the adapter's maker and product where the driver gives them.
std::vector<CSerialDeviceInfo> PresentComPorts()
{
    std::vector<CSerialDeviceInfo> devices;
    const HDEVINFO hSet =
        ::SetupDiGetClassDevsW(&COMPORT_INTERFACE, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (hSet == INVALID_HANDLE_VALUE)
        return devices;
    SP_DEVINFO_DATA info{};
    info.cbSize = sizeof info;
    for (DWORD nIndex = 0; ::SetupDiEnumDeviceInfo(hSet, nIndex, &info); ++nIndex) {
        const std::string strCom = PortName(hSet, info);
        if (ComNumber(strCom) <= 0)
            continue;
        std::string strDescription = RegistryProperty(hSet, info, SPDRP_FRIENDLYNAME);
        if (strDescription.empty())
            strDescription = RegistryProperty(hSet, info, SPDRP_DEVICEDESC);
        // A maker of its own ("FTDI", not the "(Standard port types)" of a built-in port)
        // and the product the device itself reports, where they add to the name.
        std::string strMaker = RegistryProperty(hSet, info, SPDRP_MFG);
        if (!strMaker.empty() && strMaker.front() == '(')
            strMaker.clear();
        const std::string strProduct = BusReportedProduct(hSet, info);
        std::string strExtra = strMaker;
        if (!strProduct.empty() && strDescription.find(strProduct) == std::string::npos)
            strExtra += (strExtra.empty() ? "" : " ") + strProduct;
        if (!strExtra.empty() && strDescription.find(strExtra) == std::string::npos)
            strDescription += (strDescription.empty() ? "" : " \xC2\xB7 ") + strExtra;
        devices.push_back({"\\\\.\\" + strCom, strDescription});
    }
    ::SetupDiDestroyDeviceInfoList(hSet);
    return devices;
}

// The ports the drivers have announced: one value per port under
// HARDWARE\DEVICEMAP\SERIALCOMM, named after the driver's device, holding "COMn". Virtual
// ports of some drivers, and every port under Wine, are known only here.
std::vector<CSerialDeviceInfo> AnnouncedComPorts()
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
        devices.push_back({"\\\\.\\" + Utf8FromWide(szData), Utf8FromWide(szName)});
    }
    ::RegCloseKey(hKey);
    return devices;
}

} // namespace

std::vector<CSerialDeviceInfo> ListSerialDevices(const std::string &)
{
    std::vector<CSerialDeviceInfo> devices = PresentComPorts();
    for (CSerialDeviceInfo &announced : AnnouncedComPorts()) {
        const bool bKnown = std::any_of(devices.begin(), devices.end(), [&](const CSerialDeviceInfo &d) {
            return SameText(d.strPath, announced.strPath);
        });
        if (!bKnown)
            devices.push_back(std::move(announced));
    }
    std::stable_sort(devices.begin(), devices.end(),
                     [](const CSerialDeviceInfo &a, const CSerialDeviceInfo &b) {
                         return ComNumber(a.strPath.substr(4)) < ComNumber(b.strPath.substr(4));
                     });
    return devices;
}

int CheckSerialDeviceNode(const std::string &strPath)
{
    // Opened without backup semantics a folder answers "access denied", which reads as a
    // port in use.
    const DWORD nAttributes = ::GetFileAttributesW(WideFromUtf8(strPath).c_str());
    return nAttributes != INVALID_FILE_ATTRIBUTES && (nAttributes & FILE_ATTRIBUTE_DIRECTORY)
               ? ERROR_DIRECTORY
               : 0;
}

// Windows tells neither the holder of a port nor its rights without opening it, and
// opening drives the modem lines; a port is present when its DOS name exists.
DeviceAccess ProbeSerialDevice(const std::string &strPath, std::string *)
{
    if (CheckSerialDeviceNode(strPath) == ERROR_DIRECTORY)
        return DeviceAccess::Folder;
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
