/*
 * Reports a local device's outcome through the return value and a network port's later through
 * ReopenFinished, running m_fnOpened before either success is reported.
 */
#include "app/portreopen.h"

#include "app/failuredetail.h"
#include "engine/reconnector.h"
#include "link/serialport.h"
#include "platform/networkaddress.h"

CPortReopen::CPortReopen(CSerialPort &port, CReconnector &reconnect, QObject *pContext)
    : m_port(port), m_reconnect(reconnect), m_pContext(pContext)
{
}

int CPortReopen::Reopen(std::string &strReason)
{
    const std::string strPath = m_port.GetDevicePath();
    if (IsNetworkDevicePath(strPath)) {
        m_open.Start(m_port, m_pContext, [this](int bOpened) {
            std::string strFailure;
            if (bOpened)
                m_fnOpened();
            else
                strFailure = ReopenFailureReason(m_port.GetLastError());
            m_reconnect.ReopenFinished(bOpened, strFailure);
        });
        // strReason stays untouched here; a failure's text goes to ReopenFinished instead.
        return CReconnector::REOPEN_PENDING;
    }
    // Network paths have already returned, so a refusal is asked only for local devices.
    if (m_fnRefusal) {
        strReason = m_fnRefusal(strPath);
        if (!strReason.empty())
            return 0;
    }
    if (m_port.Open()) {
        // Called without a test, unlike m_fnRefusal, so it must be set before Reopen: an empty
        // std::function throws.
        m_fnOpened();
        return 1;
    }
    strReason = ReopenFailureReason(m_port.GetLastError());
    return 0;
}
