#include "app/settingsdialog/settingstarget.h"

#include "platform/systemconsole.h"

CSettingsTarget::CSettingsTarget(int &nLetterSize, int &bLogAddInfos, int &bLogOnScreen,
                                 std::function<int()> fnGetPortIndex, std::function<void(int)> fnSetPortIndex,
                                 std::function<std::string(int)> fnDevicePath,
                                 std::function<bool(const std::string &)> fnDeviceExists)
    : m_nLetterSize(nLetterSize), m_bLogAddInfos(bLogAddInfos), m_bLogOnScreen(bLogOnScreen),
      m_fnGetPortIndex(std::move(fnGetPortIndex)), m_fnSetPortIndex(std::move(fnSetPortIndex)),
      m_fnDevicePath(std::move(fnDevicePath)), m_fnDeviceExists(std::move(fnDeviceExists))
{
}

DeviceAccess CSettingsTarget::ProbeDevice(const std::string &strPath, std::string *pstrHolder) const
{
    if (m_fnDeviceExists)
        return m_fnDeviceExists(strPath) ? DeviceAccess::Present : DeviceAccess::Missing;
    return ProbeSerialDevice(strPath, pstrHolder);
}

std::vector<CSerialDeviceInfo> CSettingsTarget::ListDevices() const
{
    return m_fnListDevices ? m_fnListDevices() : ListSerialDevices();
}

bool CSettingsTarget::IsSystemConsole(const std::string &strPath) const
{
    return m_fnIsSystemConsole ? m_fnIsSystemConsole(strPath) : ::IsSystemConsole(strPath);
}

std::string CSettingsTarget::GetLineSettings() const
{
    return m_fnGetLineSettings ? m_fnGetLineSettings() : std::string("57600,N,8,1");
}
