/*
 * Binds the settings dialog to variables and callbacks supplied by its owner, with a built-in
 * fallback for the optional ones. The three references write straight into the owner's variables,
 * so these must outlive the target. Device questions can be answered directly or handed out as
 * self-contained function objects.
 */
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

// The lambda captures a copy of the callback, not this, so a prober already handed out does not
// notice a later change to the member.
std::function<DeviceAccess(const std::string &, std::string *)> CSettingsTarget::DeviceProber() const
{
    return [fnExists = m_fnDeviceExists](const std::string &strPath, std::string *pstrHolder) {
        // With the callback the answer is Present or Missing, and pstrHolder is left untouched.
        if (fnExists)
            return fnExists(strPath) ? DeviceAccess::Present : DeviceAccess::Missing;
        return ProbeSerialDevice(strPath, pstrHolder);
    };
}

std::function<std::vector<CSerialDeviceInfo>()> CSettingsTarget::DeviceLister() const
{
    return [fnList = m_fnListDevices] { return fnList ? fnList() : ListSerialDevices(); };
}

bool CSettingsTarget::IsSystemConsole(const std::string &strPath) const
{
    // The leading :: selects the free function; without it the name would mean this member, which
    // would call itself forever.
    return m_fnIsSystemConsole ? m_fnIsSystemConsole(strPath) : ::IsSystemConsole(strPath);
}

std::string CSettingsTarget::GetLineSettings() const
{
    return m_fnGetLineSettings ? m_fnGetLineSettings() : std::string("57600,N,8,1");
}

std::function<bool(const std::string &)> CSettingsTarget::SystemConsoleTest() const
{
    return [fn = m_fnIsSystemConsole](const std::string &strPath) {
        return fn ? fn(strPath) : ::IsSystemConsole(strPath);
    };
}
