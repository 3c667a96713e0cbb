/*
 * Carries a lost device from the loss to the reopened port, as a state machine driven by the
 * host's calls. DeviceLost only records the loss and arms the timer; the timer call then closes
 * the port, starts the watch and takes the first look. Later looks come from the timer, the watch
 * or the user and go through TryReopen, whose outcome reaches Reopened or NotOpened directly or by
 * way of ReopenFinished. PortOpened must have given a path before a loss can start a wait.
 */
#include "engine/reconnector.h"

#include <utility>

CReconnector::CReconnector(IReconnectHost &host, CCommLog &log, std::unique_ptr<IDeviceWatch> pWatch)
    : m_host(host), m_log(log), m_pWatch(std::move(pWatch))
{
}

void CReconnector::SetWatch(std::unique_ptr<IDeviceWatch> pWatch)
{
    // Must run while m_pWatch is still the old watch, so that this one is stopped and the host
    // drops its handle.
    EndWatching();
    m_pWatch = std::move(pWatch);
}

void CReconnector::PortOpened(const std::string &strPath)
{
    m_strPath = strPath;
    // Read now: once the adapter is gone, so is its by-id name.
    m_strIdentity = m_pWatch ? m_pWatch->Identity(strPath) : std::string();
}

bool CReconnector::DeviceLost(const std::string &strReason)
{
    if (!m_bEnabled || m_strPath.empty() || !m_pWatch)
        return false;
    // A repeated report of the same loss logs nothing and arms nothing.
    if (m_state == State::Waiting)
        return true;
    m_state = State::Waiting;
    m_strReason.clear();
    Note("Device lost: " + strReason + "; waiting for " + m_strPath + " to return");
    // Until the timer call clears this, OnWatchReady takes no look and Release knows that the port
    // is still open.
    m_bClosePending = true;
    m_host.SetRetryTimer(0);
    m_host.ReconnectChanged();
    return true;
}

void CReconnector::OnRetryTimer()
{
    // While an open goes on, its end arms the next look.
    if (m_state != State::Waiting || m_bReopening)
        return;
    if (m_bClosePending) {
        m_bClosePending = false;
        m_host.ClosePort();
        // Watching before the first look: a return between the two is not missed.
        StartWatching();
    }
    TryReopen();
    // TryReopen may have moved the state to Resuming, so it is tested again.
    if (m_state == State::Waiting && !m_pWatch->Announces())
        m_host.SetRetryTimer(RETRY_MS);
}

void CReconnector::OnWatchReady()
{
    if (!m_bWatching || !m_pWatch->TakeChanges())
        return;
    if (m_state == State::Waiting && !m_bClosePending && !m_bReopening)
        TryReopen();
}

void CReconnector::ReconnectNow()
{
    if (m_state != State::Waiting || m_bReopening)
        return;
    // The timer has not run yet: take its path, so that the port is closed and watched before the
    // look.
    if (m_bClosePending) {
        OnRetryTimer();
        return;
    }
    TryReopen();
}

void CReconnector::TryReopen()
{
    if (!m_pWatch->Exists(m_strPath)) {
        // With the device gone, an earlier refusal no longer holds; if it recurs, it is logged
        // again.
        SetReason({});
        return;
    }
    if (!m_strIdentity.empty()) {
        const std::string strNow = m_pWatch->Identity(m_strPath);
        // udev names an adapter a moment after its node appears; its event comes then.
        if (strNow.empty())
            return;
        if (strNow != m_strIdentity) {
            const std::string strReason = "another device (" + strNow + ") is there, not " + m_strIdentity;
            // Compared before SetReason overwrites the old text; otherwise a look each second
            // would add the same log line each time.
            if (strReason != m_strReason)
                Note(m_strPath + ": " + strReason + "; not opened");
            SetReason(strReason);
            return;
        }
    }
    std::string strReason;
    const int nResult = m_host.ReopenPort(strReason);
    // REOPEN_PENDING is non-zero too, so it is tested before plain success.
    if (nResult == REOPEN_PENDING)
        m_bReopening = true;
    else if (nResult)
        Reopened();
    else
        NotOpened(strReason);
}

void CReconnector::ReopenFinished(int bOpened, const std::string &strReason)
{
    // Stop clears the flag, so a late result of a cancelled open ends here.
    if (!m_bReopening)
        return;
    m_bReopening = false;
    if (m_state != State::Waiting)
        return;
    if (bOpened) {
        Reopened();
        return;
    }
    NotOpened(strReason);
    // Nothing announces a server's return: the next look comes a period later.
    if (m_state == State::Waiting && !m_pWatch->Announces())
        m_host.SetRetryTimer(RETRY_MS);
}

void CReconnector::NotOpened(const std::string &strReason)
{
    if (strReason != m_strReason)
        Note("Device back but not opened: " + strReason + "; still waiting");
    SetReason(strReason);
}

void CReconnector::Reopened()
{
    EndWatching();
    m_host.KillRetryTimer();
    // Set before the host is called: a loss during the new handshake would otherwise pass for the
    // old one and start no new wait.
    m_state = State::Resuming;
    m_strReason.clear();
    Note("Device returned: " + m_strPath + " reopened");
    m_host.ReconnectChanged();
    m_host.DeviceReturned();
}

void CReconnector::Resumed()
{
    // A loss during the handshake has already set Waiting, and a late call must not end that wait.
    if (m_state != State::Resuming)
        return;
    m_state = State::Idle;
    m_host.ReconnectChanged();
}

void CReconnector::Release()
{
    // While waiting the port is closed already, unless the loss is not yet handled.
    const bool bPortOpen = m_state != State::Waiting || m_bClosePending;
    // Stop resets both values that bPortOpen is made from, hence the order.
    Stop();
    if (bPortOpen)
        m_host.ClosePort();
    m_host.ReconnectChanged();
}

void CReconnector::Stop()
{
    // The flag is cleared before the call, so a ReopenFinished from inside CancelReopen is
    // ignored.
    if (std::exchange(m_bReopening, false))
        m_host.CancelReopen();
    EndWatching();
    m_host.KillRetryTimer();
    m_state = State::Idle;
    m_bClosePending = false;
    m_strReason.clear();
}

std::string CReconnector::StatusText() const
{
    if (m_state != State::Waiting)
        return {};
    // Path /dev/ttyUSB0 with reason "busy" gives "waiting for /dev/ttyUSB0… (busy)".
    std::string str = "waiting for " + m_strPath + "\u2026";
    if (!m_strReason.empty())
        str += " (" + m_strReason + ")";
    return str;
}

void CReconnector::StartWatching()
{
    m_pWatch->Watch(m_strPath);
    m_bWatching = true;
    m_host.WatchHandle(m_pWatch->GetHandle());
}

void CReconnector::EndWatching()
{
    if (!m_bWatching)
        return;
    m_bWatching = false;
    // The host lets go of the handle before the watch behind it stops.
    m_host.WatchHandle(IDeviceWatch::NO_HANDLE);
    if (m_pWatch)
        m_pWatch->Stop();
}

void CReconnector::Note(const std::string &strText)
{
    // Always logged: a gap in the log must say why.
    m_log.WriteLog(m_log.TimeStamp() + strText + "\r\n", 1);
}

void CReconnector::SetReason(const std::string &strReason)
{
    // Looks that end the same way do not notify the host again.
    if (strReason == m_strReason)
        return;
    m_strReason = strReason;
    m_host.ReconnectChanged();
}
