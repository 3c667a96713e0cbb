/*
 * Puts one decision, network path or not, in front of a local device watch: Watch remembers it for
 * the calls that take no path, while Exists and Identity test the path they are given.
 */
#include "platform/pathdevicewatch.h"

#include "platform/networkaddress.h"

CPathDeviceWatch::CPathDeviceWatch(std::unique_ptr<IDeviceWatch> pLocal) : m_pLocal(std::move(pLocal)) {}

PlatformError CPathDeviceWatch::Watch(const std::string &strPath)
{
    m_bNetwork = IsNetworkDevicePath(strPath);
    if (m_bNetwork) {
        // A watch still running on an earlier local path would otherwise go on behind the network
        // path.
        m_pLocal->Stop();
        return {};
    }
    return m_pLocal->Watch(strPath);
}

void CPathDeviceWatch::Stop()
{
    m_bNetwork = false;
    m_pLocal->Stop();
}

IDeviceWatch::Handle CPathDeviceWatch::GetHandle() const
{
    return m_bNetwork ? NO_HANDLE : m_pLocal->GetHandle();
}

bool CPathDeviceWatch::TakeChanges()
{
    return !m_bNetwork && m_pLocal->TakeChanges();
}

bool CPathDeviceWatch::Announces() const
{
    return !m_bNetwork && m_pLocal->Announces();
}

bool CPathDeviceWatch::Exists(const std::string &strPath) const
{
    return IsNetworkDevicePath(strPath) || m_pLocal->Exists(strPath);
}

std::string CPathDeviceWatch::Identity(const std::string &strPath) const
{
    return IsNetworkDevicePath(strPath) ? std::string() : m_pLocal->Identity(strPath);
}
