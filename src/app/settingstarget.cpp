/*
 * Keeps the owner's variables by reference and its callbacks by value, so the variables must
 * outlive the target. Whether a device exists is asked of the owner's callback first.
 */
#include "app/settingstarget.h"

#include "app/settingslocation.h"

CSettingsTarget::CSettingsTarget(int &nLetterSize, int &bLogAddInfos, int &bLogOnScreen,
                                 std::function<int()> fnGetPortIndex, std::function<void(int)> fnSetPortIndex,
                                 std::function<std::string(int)> fnDevicePath,
                                 std::function<bool(const std::string &)> fnDeviceExists)
    : m_nLetterSize(nLetterSize), m_bLogAddInfos(bLogAddInfos), m_bLogOnScreen(bLogOnScreen),
      m_fnGetPortIndex(std::move(fnGetPortIndex)), m_fnSetPortIndex(std::move(fnSetPortIndex)),
      m_fnDevicePath(std::move(fnDevicePath)), m_fnDeviceExists(std::move(fnDeviceExists))
{
}

bool CSettingsTarget::DeviceExists(const std::string &strPath) const
{
    // An empty std::function tests false; calling it would throw std::bad_function_call.
    if (m_fnDeviceExists)
        return m_fnDeviceExists(strPath);
    return DevicePresent(strPath);
}
