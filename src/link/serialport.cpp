#include "link/serialport.h"

#include "platform/systemerror.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {
// Optional sign, then digits up to the first other character; no digits give 0.
uint32_t WrappingLeadingNumber(const std::string &strField)
{
    size_t i = 0;
    bool bNegative = false;
    if (i < strField.size() && (strField[i] == '+' || strField[i] == '-'))
        bNegative = strField[i++] == '-';
    uint32_t nValue = 0;
    for (; i < strField.size() && std::isdigit(static_cast<unsigned char>(strField[i])); ++i)
        nValue = nValue * 10 + static_cast<uint32_t>(strField[i] - '0');
    return bNegative ? 0u - nValue : nValue;
}

// Upper case, blanks removed.
std::string CleanField(const std::string &strField)
{
    std::string strClean;
    for (const char ch : strField)
        if (ch != ' ')
            strClean += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return strClean;
}
} // namespace

CSerialPort::CSerialPort() : CSerialPort(CreatePathSerialDevice()) {}

CSerialPort::CSerialPort(std::unique_ptr<ISerialDevice> pDevice) : m_pDevice(std::move(pDevice)) {}

CSerialPort::~CSerialPort()
{
    Close();
}

void CSerialPort::SetDeviceResolver(DeviceResolver resolver)
{
    m_resolver = std::move(resolver);
}

std::string CSerialPort::GetDevicePath() const
{
    std::string strPath = m_resolver ? m_resolver(m_nPortIndex + 1) : std::string();
    return strPath.empty() ? DefaultDevicePath(m_nPortIndex + 1) : strPath;
}

CPortError CSerialPort::GetLastError() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

std::string CSerialPort::GetLastErrorText() const
{
    const CPortError error = GetLastError();
    if (!error.sysError.IsError())
        return {};
    return error.strPath + ": " + error.strReason;
}

void CSerialPort::RecordErrorLocked(const char *pszCall, const PlatformError &error)
{
    m_error.strPath = m_strOpenPath;
    m_error.strCall = pszCall;
    m_error.sysError = error;
    m_error.strReason = DescribePortError(error, pszCall);
    if (std::string strOwn = m_pDevice->DescribeError(error); !strOwn.empty())
        m_error.strReason = std::move(strOwn);
}

void CSerialPort::CancelOpen(bool bCancelled)
{
    // Not under the lock: the Open it ends holds it.
    m_pDevice->SetOpenCancelled(bCancelled);
}

std::vector<std::string> CSerialPort::TakeNotes()
{
    std::lock_guard lock(m_mutex);
    TakeDeviceNotesLocked();
    std::vector<std::string> notes;
    notes.swap(m_notes);
    return notes;
}

bool CSerialPort::TakeDeviceNotesLocked()
{
    std::vector<std::string> notes = m_pDevice->TakeNotes();
    for (std::string &strNote : notes)
        m_notes.push_back(std::move(strNote));
    return !notes.empty();
}

void CSerialPort::FailLocked(const char *pszCall, const PlatformError &error)
{
    m_nState = PORT_ERROR;
    RecordErrorLocked(pszCall, error);
}

void CSerialPort::SignalWaitLocked()
{
    m_bWaitSignalled = true;
    // ServiceWait returns the signal to the notifier's own loop: no wake-up needed.
    if (!m_bServicing)
        SetWakeLocked();
}

void CSerialPort::SetWakeLocked()
{
    // Every Set and Reset is under the lock, so the flag is the channel's state and
    // each wake-up costs one write and one read at most.
    if (!m_bWakeSet) {
        m_bWakeSet = true;
        m_evWake.Set();
    }
}

void CSerialPort::ResetWakeLocked()
{
    if (m_bWakeSet) {
        m_bWakeSet = false;
        m_evWake.Reset();
    }
}

void CSerialPort::DropPendingWriteLocked()
{
    m_strPendingWrite.clear();
    m_bWriteInProgress = false;
    m_cvChanged.notify_all();
}

void CSerialPort::SetOwnerReader(HandleWatchFactory makeWatch, std::function<void()> fnReadable)
{
    std::lock_guard lock(m_mutex);
    UnwatchLocked();
    m_makeWatch = std::move(makeWatch);
    m_fnOwnerReadable = std::move(fnReadable);
    m_ownerThread = std::this_thread::get_id();
    WatchLocked();
}

bool CSerialPort::IsOwnerReading() const
{
    std::lock_guard lock(m_mutex);
    return m_pWatch != nullptr;
}

bool CSerialPort::OnOwnerThreadLocked() const
{
    return m_makeWatch && std::this_thread::get_id() == m_ownerThread;
}

void CSerialPort::WatchLocked()
{
    // Only the owner's thread makes it: a network port opens on a thread of its own, and
    // the owner's first call after that brings the watch.
    if (m_pWatch || m_nState != PORT_OPEN || !OnOwnerThreadLocked())
        return;
    const WaitHandle hDevice = m_pDevice->OwnerReadHandle();
    if (hDevice == NO_WAIT_HANDLE)
        return;
    m_pWatch = m_makeWatch(hDevice, [this] { OnWatchReady(); });
    m_bWatchPaused = false;
    // The notifier may sit in a poll that reads; its next one only looks for a hang-up.
    SetWakeLocked();
}

void CSerialPort::UnwatchLocked()
{
    // A watch left on a closed descriptor spins, and on a reused one watches another file.
    assert(!m_pWatch || OnOwnerThreadLocked());
    m_pWatch.reset();
}

void CSerialPort::PauseWatchLocked()
{
    if (m_pWatch && !m_bWatchPaused) {
        m_bWatchPaused = true;
        m_pWatch->SetEnabled(false);
    }
}

void CSerialPort::OwnerCallLocked()
{
    if (!OnOwnerThreadLocked())
        return;
    WatchLocked();
    ++m_nOwnerReads;
    if (m_pWatch && m_bWatchPaused && m_nState == PORT_OPEN) {
        m_bWatchPaused = false;
        m_pWatch->SetEnabled(true);
    }
}

void CSerialPort::OnWatchReady()
{
    uint64_t nReadsBefore = 0;
    uint64_t nGeneration = 0;
    {
        std::lock_guard lock(m_mutex);
        // A failed device stays ready for ever; the notifier has reported the failure.
        if (m_nState != PORT_OPEN) {
            PauseWatchLocked();
            return;
        }
        nReadsBefore = m_nOwnerReads;
        nGeneration = m_nGeneration;
    }
    // Without the lock: the handler reads, writes, may close the port and run nested loops.
    m_fnOwnerReadable();
    std::lock_guard lock(m_mutex);
    // A handler that read nothing would be called again at once, for ever.
    if (nGeneration == m_nGeneration && m_nOwnerReads == nReadsBefore)
        PauseWatchLocked();
}

int CSerialPort::Open()
{
    std::unique_lock lock(m_mutex);
    if (!CloseLocked(lock))
        return 0;
    m_strOpenPath = GetDevicePath();
    m_error = CPortError();
    m_notes.clear();
    if (const PlatformError error = m_pDevice->Open(m_strOpenPath)) {
        RecordErrorLocked("open", error);
        return 0;
    }
    ++m_nGeneration;
    m_strRxQueue.clear();
    m_bRxFlagSeen = false;
    m_bWaitArmed = false;
    m_nEventMask = EventMask::RxFlag;
    m_dcbTaken = m_dcb;
    if (const PlatformError error = m_pDevice->Configure(m_dcb)) {
        // The device stays open until the next Close or Open.
        FailLocked("configure", error);
        return 0;
    }
    m_bWriteCutShort = false;
    DropPendingWriteLocked();
    // Open first, then the wake-up: the notifier must find the port open and arm on it.
    m_nState = PORT_OPEN;
    SignalWaitLocked();
    WatchLocked();
    return 1;
}

int CSerialPort::Close()
{
    std::unique_lock lock(m_mutex);
    return CloseLocked(lock);
}

int CSerialPort::CloseLocked(std::unique_lock<std::mutex> &lock)
{
    if (m_nState == PORT_CLOSED)
        return 1;
    UnwatchLocked();
    const PlatformError error = m_pDevice->Close();
    ++m_nGeneration;
    m_bWaitArmed = false;
    m_bRxFlagSeen = false;
    m_strRxQueue.clear();
    DropPendingWriteLocked();
    if (error)
        FailLocked("close", error);
    else
        m_nState = PORT_CLOSED;
    // A poll() still holding the old descriptor keeps the device (and its lock) alive after
    // close(); the notifier lets go before Close returns, so the device can be opened again.
    SetWakeLocked();
    m_cvChanged.wait_for(lock, std::chrono::milliseconds(RELEASE_TIMEOUT_MS),
                         [this] { return !m_bDevicePolled; });
    return error ? 0 : 1;
}

void CSerialPort::SetPortIndex(int nIndex)
{
    if (Close())
        m_nPortIndex = nIndex;
}

DCB CSerialPort::GetDcb() const
{
    std::lock_guard lock(m_mutex);
    return m_dcb;
}

int CSerialPort::SetDcb(const DCB &dcb)
{
    std::lock_guard lock(m_mutex);
    m_dcb = dcb;
    if (m_nState != PORT_OPEN)
        return 1;
    if (const PlatformError error = m_pDevice->Configure(m_dcb)) {
        FailLocked("configure", error);
        return 0;
    }
    return PurgeLocked();
}

int CSerialPort::SetLineSettings(const std::string &strText)
{
    std::string strFields[4];
    size_t nPos = 0;
    for (int i = 0; i < 3; ++i) {
        const size_t nComma = strText.find(',', nPos);
        if (nComma == std::string::npos)
            return 0;
        strFields[i] = strText.substr(nPos, nComma - nPos);
        nPos = nComma + 1;
    }
    strFields[3] = strText.substr(nPos);
    for (std::string &strField : strFields) {
        strField = CleanField(strField);
        if (strField.empty())
            return 0;
    }

    DCB dcb = GetDcb();
    dcb.BaudRate = WrappingLeadingNumber(strFields[0]);
    dcb.Parity = strFields[1][0] == 'E'   ? Parity::Even
                 : strFields[1][0] == 'O' ? Parity::Odd
                                          : Parity::NoParity;
    dcb.ByteSize = static_cast<uint8_t>(WrappingLeadingNumber(strFields[2]) & 0xFF);
    dcb.StopBits = strFields[3][0] == '2' ? StopBits::Two : StopBits::One;
    return SetDcb(dcb);
}

std::string CSerialPort::GetLineSettings() const
{
    return LineSettingsOf(GetDcb());
}

std::string CSerialPort::GetTakenLineSettings() const
{
    std::lock_guard lock(m_mutex);
    return LineSettingsOf(m_dcbTaken);
}

int CSerialPort::GetTakenHandshake() const
{
    std::lock_guard lock(m_mutex);
    return HandshakeOf(m_dcbTaken);
}

std::string CSerialPort::LineSettingsOf(const DCB &dcb)
{
    const char chParity = dcb.Parity == Parity::Odd ? 'O' : dcb.Parity == Parity::Even ? 'E' : 'N';
    char szText[48];
    std::snprintf(szText, sizeof szText, "%u,%c,%d,%d", static_cast<unsigned>(dcb.BaudRate), chParity,
                  static_cast<int>(dcb.ByteSize), dcb.StopBits == StopBits::Two ? 2 : 1);
    return szText;
}

int CSerialPort::SetHandshake(int nCode)
{
    if (nCode < 0 || nCode > 3)
        nCode = 0;
    const bool bSoftware = nCode & 1;
    const bool bHardware = nCode & 2;
    DCB dcb = GetDcb();
    dcb.fOutX = bSoftware;
    dcb.fInX = bSoftware;
    dcb.fOutxCtsFlow = bHardware;
    dcb.fRtsControl = bHardware ? RtsControl::Handshake : RtsControl::Disable;
    dcb.fDtrControl = DtrControl::Disable;
    return SetDcb(dcb);
}

int CSerialPort::GetHandshake() const
{
    return HandshakeOf(GetDcb());
}

int CSerialPort::HandshakeOf(const DCB &dcb)
{
    int nCode = 0;
    if (dcb.fOutX && dcb.fInX)
        nCode |= 1;
    if (dcb.fOutxCtsFlow && dcb.fRtsControl == RtsControl::Handshake)
        nCode |= 2;
    return nCode;
}

int CSerialPort::Write(const char *pData, int nLength)
{
    std::unique_lock lock(m_mutex);
    if (m_nState != PORT_OPEN)
        return 0;
    if (m_bWriteInProgress) {
        m_cvChanged.wait_until(lock, m_tWriteStart + std::chrono::milliseconds(WRITE_TIMEOUT_MS),
                               [this] { return !m_bWriteInProgress || m_nState != PORT_OPEN; });
        if (m_nState != PORT_OPEN)
            return 0;
        if (m_bWriteInProgress) {
            DropPendingWriteLocked();
            m_bWriteCutShort = true;
        }
    }
    if (m_bWriteCutShort) {
        m_bWriteCutShort = false;
        FailLocked("write", PlatformError::FromSystem(SYSERR_TIMED_OUT));
        return 0;
    }
    if (nLength <= 0)
        return 1;

    m_tWriteStart = Clock::now();
    const long nDone = m_pDevice->Write(pData, static_cast<size_t>(nLength));
    if (nDone < 0) {
        FailLocked("write", m_pDevice->LastError());
        return 0;
    }
    if (nDone < nLength) {
        m_strPendingWrite.assign(pData + nDone, static_cast<size_t>(nLength - nDone));
        m_bWriteInProgress = true;
        // The notifier now waits for the device to take more.
        SetWakeLocked();
    }
    return 1;
}

int CSerialPort::WriteText(const std::string &strText)
{
    return Write(strText.data(), static_cast<int>(strText.size()));
}

void CSerialPort::PumpInputLocked()
{
    char buf[INPUT_QUEUE_SIZE];
    while (m_nState == PORT_OPEN && m_strRxQueue.size() < static_cast<size_t>(INPUT_QUEUE_SIZE)) {
        const size_t nWanted = INPUT_QUEUE_SIZE - m_strRxQueue.size();
        const long n = m_pDevice->Read(buf, nWanted);
        // A device note (a server's answer) is shown at once, not with the next line.
        if (TakeDeviceNotesLocked())
            SignalWaitLocked();
        if (n == 0)
            return;
        if (n < 0) {
            // The device went away: one notification lets the reader find the error.
            FailLocked("read", m_pDevice->LastError());
            SignalWaitLocked();
            return;
        }
        if ((m_nEventMask & EventMask::RxFlag) && std::memchr(buf, m_dcb.EvtChar, static_cast<size_t>(n))) {
            if (m_bWaitArmed) {
                m_bWaitArmed = false;
                SignalWaitLocked();
            } else {
                m_bRxFlagSeen = true;
            }
        }
        m_strRxQueue.append(buf, static_cast<size_t>(n));
        // A full queue stops the reading; without an event character in it nobody
        // would come to empty it, and the link would stay deaf. It counts as an event.
        if (m_strRxQueue.size() >= static_cast<size_t>(INPUT_QUEUE_SIZE)) {
            if (m_bWaitArmed) {
                m_bWaitArmed = false;
                SignalWaitLocked();
            } else {
                m_bRxFlagSeen = true;
            }
        }
        // Less than asked for: the driver held no more. What comes later makes the device
        // ready again, so a second read here would only find nothing.
        if (static_cast<size_t>(n) < nWanted)
            return;
    }
}

int CSerialPort::Read(char *pBuf, int nMax)
{
    std::lock_guard lock(m_mutex);
    // Bytes that arrived before the device failed are still handed out; then -1.
    if (m_nState != PORT_OPEN && (m_nState == PORT_CLOSED || m_strRxQueue.empty()))
        return -1;
    if (m_nState == PORT_OPEN)
        OwnerCallLocked();
    // The thread keeps the queue filled; the device is read here only when it is empty,
    // which also serves a reader that comes before the thread has run.
    if (m_strRxQueue.empty())
        PumpInputLocked();
    if (m_strRxQueue.empty())
        return m_nState == PORT_OPEN ? 0 : -1;
    const bool bWasFull = m_strRxQueue.size() >= static_cast<size_t>(INPUT_QUEUE_SIZE);
    const size_t nTake = std::min(m_strRxQueue.size(), static_cast<size_t>(std::max(nMax, 0)));
    m_strRxQueue.copy(pBuf, nTake);
    m_strRxQueue.erase(0, nTake);
    // A full queue took the device out of the notifier's wait; there is room again.
    if (bWasFull && nTake)
        SetWakeLocked();
    return static_cast<int>(nTake);
}

std::string CSerialPort::ReadText()
{
    char buf[READTEXT_MAX + 1];
    const int n = Read(buf, READTEXT_MAX);
    std::string strText;
    // A zero byte from the device is dropped; the bytes after it are kept.
    for (int i = 0; i < n; ++i)
        if (buf[i] != '\0')
            strText += buf[i];
    return strText;
}

std::string CSerialPort::ReadAvailable()
{
    std::string str;
    std::lock_guard lock(m_mutex);
    if (m_nState != PORT_OPEN) {
        // What arrived before the device failed (queued by the notifier, or left by a
        // Read) still reaches the reader, whose log would otherwise lose the last lines.
        if (m_nState == PORT_ERROR)
            str.swap(m_strRxQueue);
        str.erase(std::remove(str.begin(), str.end(), '\0'), str.end());
        return str;
    }
    OwnerCallLocked();
    // The queue first, then straight from the device whatever the driver holds: one
    // read takes a burst in pieces of the driver's size, not the queue's. The caller
    // dispatches every line it gets, so what it takes needs no notification of its own.
    const bool bWasFull = m_strRxQueue.size() >= static_cast<size_t>(INPUT_QUEUE_SIZE);
    str.swap(m_strRxQueue);
    m_strRxQueue.reserve(INPUT_QUEUE_SIZE);
    m_bRxFlagSeen = false;
    const size_t nQueued = str.size();
    // While the notifier waits for the device to be readable, the driver holds nothing
    // it has not seen: what arrives ends its wait and reaches the queue.
    if (nQueued < static_cast<size_t>(READ_AVAILABLE_MAX) && !m_bPolledReadable) {
        str.resize(READ_AVAILABLE_MAX);
        const long n = m_pDevice->Read(str.data() + nQueued, str.size() - nQueued);
        if (n < 0)
            FailLocked("read", m_pDevice->LastError());
        str.resize(nQueued + static_cast<size_t>(std::max(n, 0L)));
    }
    if (bWasFull && nQueued)
        SetWakeLocked();
    str.erase(std::remove(str.begin(), str.end(), '\0'), str.end());
    return str;
}

int CSerialPort::SetEventMask(uint32_t nMask, char chEvent)
{
    std::lock_guard lock(m_mutex);
    if (m_nState != PORT_OPEN)
        return 0;
    // After every open on the owner's thread: the watch of a port opened elsewhere.
    WatchLocked();
    if (nMask & EventMask::RxFlag) {
        DCB dcb = m_dcb;
        if (const PlatformError error = m_pDevice->ReadConfig(dcb)) {
            FailLocked("read settings", error);
            return 0;
        }
        // The driver's read-back configures the device; the settings stay the user's, and
        // what the driver took is kept apart for the status pane.
        // The program sets no flow-control characters or limits of its own: the driver's.
        dcb.EvtChar = chEvent;
        m_dcb.EvtChar = chEvent;
        m_dcb.XonChar = dcb.XonChar;
        m_dcb.XoffChar = dcb.XoffChar;
        m_dcb.XonLim = dcb.XonLim;
        m_dcb.XoffLim = dcb.XoffLim;
        m_dcbTaken = dcb;
        if (const PlatformError error = m_pDevice->Configure(dcb)) {
            FailLocked("configure", error);
            return 0;
        }
    }
    m_nEventMask = nMask;
    // A new mask ends the pending wait at once.
    if (m_bWaitArmed) {
        m_bWaitArmed = false;
        SignalWaitLocked();
    }
    return 1;
}

int CSerialPort::Purge()
{
    std::lock_guard lock(m_mutex);
    if (m_nState != PORT_OPEN)
        return 0;
    return PurgeLocked();
}

int CSerialPort::PurgeLocked()
{
    const bool bWasFull = m_strRxQueue.size() >= static_cast<size_t>(INPUT_QUEUE_SIZE);
    m_strRxQueue.clear();
    m_bRxFlagSeen = false;
    m_bWriteCutShort = false;
    DropPendingWriteLocked();
    if (bWasFull)
        SetWakeLocked();
    if (const PlatformError error = m_pDevice->Purge(true, true)) {
        FailLocked("purge", error);
        return 0;
    }
    return 1;
}

void CSerialPort::ArmWait()
{
    std::lock_guard lock(m_mutex);
    m_bWaitSignalled = false;
    ResetWakeLocked();
    m_bWaitArmed = false;
    if (m_nState != PORT_OPEN)
        return;
    if (m_bRxFlagSeen) {
        // The event character came while no wait was armed: complete at once.
        m_bRxFlagSeen = false;
        SignalWaitLocked();
        return;
    }
    m_bWaitArmed = true;
}

CWaitPoll CSerialPort::GetWaitPoll()
{
    std::lock_guard lock(m_mutex);
    CWaitPoll wp;
    wp.bSignalled = m_bWaitSignalled;
    m_bDevicePolled = false;
    m_bPolledReadable = false;
    wp.nGeneration = m_nGeneration;
    if (m_nState == PORT_OPEN) {
        // While the owner reads, the device is watched here for a hang-up (and writability).
        if (!m_pWatch && m_strRxQueue.size() < static_cast<size_t>(INPUT_QUEUE_SIZE))
            wp.nWant |= WAIT_READABLE;
        if (m_bWriteInProgress)
            wp.nWant |= WAIT_WRITABLE;
        // With nothing wanted the wait still reports a hang-up.
        wp.hDevice = m_pDevice->BeginWait(wp.nWant);
        m_bDevicePolled = wp.hDevice != NO_WAIT_HANDLE;
        m_bPolledReadable = m_bDevicePolled && (wp.nWant & WAIT_READABLE);
    }
    return wp;
}

void CSerialPort::ContinueWriteLocked()
{
    if (!m_bWriteInProgress)
        return;
    // Past its time-out a write is over: what is left is not sent, and the next Write fails.
    if (Clock::now() > m_tWriteStart + std::chrono::milliseconds(WRITE_TIMEOUT_MS)) {
        DropPendingWriteLocked();
        m_bWriteCutShort = true;
        return;
    }
    const long n = m_pDevice->Write(m_strPendingWrite.data(), m_strPendingWrite.size());
    if (n < 0) {
        FailLocked("write", m_pDevice->LastError());
        m_cvChanged.notify_all();
        return;
    }
    m_strPendingWrite.erase(0, static_cast<size_t>(n));
    if (m_strPendingWrite.empty())
        DropPendingWriteLocked();
}

bool CSerialPort::ServiceWait(const CWaitPoll &wp, unsigned nReported)
{
    std::lock_guard lock(m_mutex);
    m_bDevicePolled = false;
    m_bPolledReadable = false;
    m_bServicing = true;
    m_cvChanged.notify_all();
    // Every wake-up is looked at here, so the channel may be emptied; the state is read anew.
    ResetWakeLocked();
    // A device of an earlier generation was closed meanwhile; its readiness means nothing.
    if (wp.hDevice != NO_WAIT_HANDLE && wp.nGeneration == m_nGeneration && m_nState == PORT_OPEN) {
        const unsigned nReady = m_pDevice->EndWait(nReported);
        if (nReady & (WAIT_READABLE | WAIT_HANGUP))
            PumpInputLocked();
        if (m_nState == PORT_OPEN && (nReady & WAIT_HANGUP)) {
            const PlatformError error = m_pDevice->LastError();
            FailLocked("read", error ? error : PlatformError::FromSystem(SYSERR_IO));
            SignalWaitLocked();
        }
        if (m_nState == PORT_OPEN && (nReady & WAIT_WRITABLE))
            ContinueWriteLocked();
    }
    m_bServicing = false;
    return m_bWaitSignalled;
}

IWaitedPort::WaitFailure CSerialPort::FailWait(const CWaitPoll &wp, const PlatformError &error)
{
    std::lock_guard lock(m_mutex);
    if (wp.nGeneration != m_nGeneration)
        return WaitFailure::Stale;
    if (m_nState != PORT_OPEN)
        return WaitFailure::NoPort;
    FailLocked("wait", error ? error : PlatformError::FromSystem(SYSERR_IO));
    SignalWaitLocked();
    return WaitFailure::LinkFailed;
}
