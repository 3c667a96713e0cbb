#pragma once
// What the settings dialog edits, handed in by its owner so the dialog can run
// without the main window.

#include <functional>
#include <string>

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
    bool DeviceExists(const std::string &strPath) const;

    int &m_nLetterSize;
    int &m_bLogAddInfos;
    int &m_bLogOnScreen;
    std::function<int()> m_fnGetPortIndex;
    std::function<void(int)> m_fnSetPortIndex;
    std::function<std::string(int)> m_fnDevicePath;
    std::function<bool(const std::string &)> m_fnDeviceExists;
};
