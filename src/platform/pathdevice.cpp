/*
 * Picks the network or the platform's serial device by the path's scheme and opens it.
 */
#include "platform/pathdevice.h"

#include "platform/networkaddress.h"
#include "platform/networkdevice.h"

CPathSerialDevice::CPathSerialDevice()
    : m_pSerial(CreatePlatformSerialDevice()), m_pNetwork(std::make_unique<CNetworkSerialDevice>()),
      m_pActive(m_pSerial.get())
{
}

CPathSerialDevice::~CPathSerialDevice() = default;

PlatformError CPathSerialDevice::Open(const std::string &strPath)
{
    // Closed before the switch, since afterwards m_pActive may no longer lead to the device that
    // was open.
    m_pActive->Close();
    m_pActive = IsNetworkDevicePath(strPath) ? m_pNetwork.get() : m_pSerial.get();
    return m_pActive->Open(strPath);
}

void CPathSerialDevice::SetOpenCancelled(bool bCancelled)
{
    // Both get it, because the path given to Open decides which one is active.
    m_pSerial->SetOpenCancelled(bCancelled);
    m_pNetwork->SetOpenCancelled(bCancelled);
}

std::unique_ptr<ISerialDevice> CreatePathSerialDevice()
{
    return std::make_unique<CPathSerialDevice>();
}
