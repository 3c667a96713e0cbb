#pragma once
// What the settings dialog edits, handed in by its owner so the dialog can run
// without the main window.

#include "platform/serialdevicelist.h"

#include <functional>
#include <string>
#include <vector>

struct CSettingsTarget
{
    // fnDevicePath gives the device a 1-based port number opens; without it no device is
    // shown. fnDeviceExists defaults to asking the file system.
    CSettingsTarget(int &nLetterSize, int &bLogAddInfos, int &bLogOnScreen,
                    std::function<int()> fnGetPortIndex, std::function<void(int)> fnSetPortIndex,
                    std::function<std::string(int)> fnDevicePath = {},
                    std::function<bool(const std::string &)> fnDeviceExists = {});

    int GetPortIndex() const { return m_fnGetPortIndex(); }
    void SetPortIndex(int nIndex) const { m_fnSetPortIndex(nIndex); }
    bool HasDevicePaths() const { return static_cast<bool>(m_fnDevicePath); }
    std::string DevicePath(int nPortNumber) const { return m_fnDevicePath(nPortNumber); }
    // The device's state as the page shows it (asking the system unless fnDeviceExists was
    // given), and the device list; both made to run on another thread, without this object.
    std::function<DeviceAccess(const std::string &, std::string *)> DeviceProber() const;
    std::function<std::vector<CSerialDeviceInfo>()> DeviceLister() const;
    // Whether opening the path would talk to the kernel's console.
    bool IsSystemConsole(const std::string &strPath) const;
    std::function<bool(const std::string &)> SystemConsoleTest() const; // for another thread

    // The line page's values; without the functions the page shows the defaults and stores nothing.
    std::string GetLineSettings() const;
    int GetHandshake() const { return m_fnGetHandshake ? m_fnGetHandshake() : 0; }

    int &m_nLetterSize;
    int &m_bLogAddInfos;
    int &m_bLogOnScreen;
    std::function<int()> m_fnGetPortIndex;
    std::function<void(int)> m_fnSetPortIndex;
    std::function<std::string(int)> m_fnDevicePath;
    std::function<bool(const std::string &)> m_fnDeviceExists;

    // Set by the owner after construction where it has them.
    std::function<void(int, const std::string &)> m_fnSetDevicePath; // port number, path (empty: default)
    std::function<std::vector<CSerialDeviceInfo>()> m_fnListDevices; // default: the system's
    std::function<bool(const std::string &)> m_fnIsSystemConsole;    // default: the system's
    // Where devices come and go, watched to refresh the list (tests); default: the folder of
    // Com1's default device and the system's by-id folder.
    std::string m_strWatchPath;
    std::string m_strWatchIdFolder;
    std::function<std::string()> m_fnGetLineSettings; // "57600,N,8,1"
    std::function<void(const std::string &)> m_fnSetLineSettings;
    std::function<int()> m_fnGetHandshake;
    std::function<void(int)> m_fnSetHandshake;
    std::function<int()> m_fnGetReconnect; // 0 or 1
    std::function<void(int)> m_fnSetReconnect;
};
