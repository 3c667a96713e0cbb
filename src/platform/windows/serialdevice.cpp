#include "platform/windows/serialdevice.h"

#include "platform/windows/widetext.h"

#include <algorithm>

namespace {
constexpr DWORD DRIVER_BUFFER = 1024;
constexpr DWORD WRITE_TIMEOUT_MS = 1000;
// A read of queued bytes completes at once; this only bounds a driver that does not.
constexpr DWORD READ_LIMIT_MS = 200;
// How long Close lets a driver that answers finish the write in progress.
constexpr DWORD RELEASE_LIMIT_MS = 1500;
// Output still in the driver at Close gets this long to leave at the configured speed.
constexpr ULONGLONG DRAIN_LIMIT_MS = 1000;

void ToNative(const DCB &dcb, NATIVE_DCB &native)
{
    native.BaudRate = dcb.BaudRate;
    native.fBinary = 1;
    native.fParity = dcb.fParity;
    native.fOutxCtsFlow = dcb.fOutxCtsFlow;
    native.fOutxDsrFlow = dcb.fOutxDsrFlow;
    native.fDtrControl = dcb.fDtrControl;
    native.fDsrSensitivity = dcb.fDsrSensitivity;
    native.fTXContinueOnXoff = dcb.fTXContinueOnXoff;
    native.fOutX = dcb.fOutX;
    native.fInX = dcb.fInX;
    native.fErrorChar = dcb.fErrorChar;
    native.fNull = dcb.fNull;
    native.fRtsControl = dcb.fRtsControl;
    native.fAbortOnError = dcb.fAbortOnError;
    native.ByteSize = dcb.ByteSize;
    native.Parity = dcb.Parity;
    native.StopBits = dcb.StopBits;
    native.ErrorChar = dcb.ErrorChar;
    native.EofChar = dcb.EofChar;
    native.EvtChar = dcb.EvtChar;
    // The program sets no XON/XOFF characters or limits of its own: zero keeps the driver's.
    // Equal characters are refused by SetCommState, so a driver without any gets the usual pair.
    if (dcb.XonChar || dcb.XoffChar) {
        native.XonChar = dcb.XonChar;
        native.XoffChar = dcb.XoffChar;
    }
    if (native.XonChar == native.XoffChar) {
        native.XonChar = 0x11;
        native.XoffChar = 0x13;
    }
    if (dcb.XonLim)
        native.XonLim = dcb.XonLim;
    if (dcb.XoffLim)
        native.XoffLim = dcb.XoffLim;
}

void FromNative(const NATIVE_DCB &native, DCB &dcb)
{
    dcb.BaudRate = native.BaudRate;
    dcb.fBinary = native.fBinary;
    dcb.fParity = native.fParity;
    dcb.fOutxCtsFlow = native.fOutxCtsFlow;
    dcb.fOutxDsrFlow = native.fOutxDsrFlow;
    dcb.fDtrControl = native.fDtrControl;
    dcb.fDsrSensitivity = native.fDsrSensitivity;
    dcb.fTXContinueOnXoff = native.fTXContinueOnXoff;
    dcb.fOutX = native.fOutX;
    dcb.fInX = native.fInX;
    dcb.fRtsControl = native.fRtsControl;
    dcb.XonLim = native.XonLim;
    dcb.XoffLim = native.XoffLim;
    dcb.ByteSize = native.ByteSize;
    dcb.Parity = native.Parity;
    dcb.StopBits = native.StopBits;
    dcb.XonChar = native.XonChar;
    dcb.XoffChar = native.XoffChar;
}

int LastErrorCode()
{
    const DWORD nErr = ::GetLastError();
    return nErr ? static_cast<int>(nErr) : ERROR_GEN_FAILURE;
}
} // namespace

std::unique_ptr<ISerialDevice> CreatePlatformSerialDevice()
{
    return std::make_unique<CWin32SerialDevice>();
}

std::string DefaultDevicePath(int nPortNumber)
{
    return "\\\\.\\COM" + std::to_string(nPortNumber);
}

COverlappedRecord::COverlappedRecord()
{
    m_ov.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

COverlappedRecord::~COverlappedRecord()
{
    if (m_ov.hEvent)
        ::CloseHandle(m_ov.hEvent);
}

void COverlappedRecord::Reset()
{
    const HANDLE hEvent = m_ov.hEvent;
    m_ov = OVERLAPPED{};
    m_ov.hEvent = hEvent;
    ::ResetEvent(hEvent);
}

std::string CWin32SerialDevice::DeviceName(const std::string &strPath)
{
    if (strPath.rfind("\\\\", 0) == 0 || strPath.rfind("//", 0) == 0)
        return strPath;
    return "\\\\.\\" + strPath;
}

CWin32SerialDevice::~CWin32SerialDevice()
{
    Close();
    // A driver may still complete these into their memory: they are left to it.
    for (std::unique_ptr<COverlappedOp> &pOp : m_abandoned)
        if (!pOp->HasEnded())
            static_cast<void>(pOp.release());
}

void CWin32SerialDevice::Abandon(std::unique_ptr<COverlappedOp> &pOp)
{
    if (pOp && !pOp->HasEnded())
        m_abandoned.push_back(std::move(pOp));
    pOp.reset();
}

void CWin32SerialDevice::ReleaseEnded()
{
    std::erase_if(m_abandoned, [](const std::unique_ptr<COverlappedOp> &pOp) { return pOp->HasEnded(); });
}

long CWin32SerialDevice::Failed(DWORD nErr)
{
    m_lastError = PlatformError::FromSystem(nErr ? static_cast<int>(nErr) : ERROR_GEN_FAILURE);
    return -1;
}

PlatformError CWin32SerialDevice::Open(const std::string &strPath)
{
    Close();
    ReleaseEnded();
    m_pWait = std::make_unique<COverlappedOp>();
    m_pWrite = std::make_unique<COverlappedOp>();
    if (!m_ovRead.Event() || !m_pWrite->record.Event() || !m_pWait->record.Event())
        return PlatformError::FromSystem(ERROR_NOT_ENOUGH_MEMORY);
    // No sharing: a port that another program holds is refused.
    const HANDLE h =
        ::CreateFileW(WideFromUtf8(DeviceName(strPath)).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const int nErr = LastErrorCode();
        // A folder is refused with "access denied", which for a port means another program.
        const DWORD nAttributes = ::GetFileAttributesW(WidePathFromUtf8(strPath).c_str());
        if (nErr == ERROR_ACCESS_DENIED && nAttributes != INVALID_FILE_ATTRIBUTES &&
            (nAttributes & FILE_ATTRIBUTE_DIRECTORY))
            return PlatformError::FromSystem(ERROR_DIRECTORY);
        return PlatformError::FromSystem(nErr);
    }
    m_dcbSaved.DCBlength = sizeof m_dcbSaved;
    // Reads return at once with what has arrived; a write must be done within 1000 ms.
    COMMTIMEOUTS timeouts{MAXDWORD, 0, 0, 0, WRITE_TIMEOUT_MS};
    if (!::GetCommState(h, &m_dcbSaved) || !::GetCommTimeouts(h, &m_timeoutsSaved) ||
        !::SetupComm(h, DRIVER_BUFFER, DRIVER_BUFFER) || !::SetCommTimeouts(h, &timeouts) ||
        !::SetCommMask(h, EV_RXCHAR | EV_ERR)) {
        const int nErr = LastErrorCode();
        ::CloseHandle(h);
        return PlatformError::FromSystem(nErr);
    }
    m_h = h;
    m_lastError = {};
    m_bWritePending = false;
    m_bWaitPending = false;
    m_bWaitEnded = false;
    m_bQueuedSignal = false;
    return {};
}

PlatformError CWin32SerialDevice::Configure(const DCB &dcb)
{
    NATIVE_DCB native{};
    native.DCBlength = sizeof native;
    if (!::GetCommState(m_h, &native))
        return PlatformError::FromSystem(LastErrorCode());
    ToNative(dcb, native);
    if (!::SetCommState(m_h, &native))
        return PlatformError::FromSystem(LastErrorCode());
    return {};
}

PlatformError CWin32SerialDevice::ReadConfig(DCB &dcb)
{
    NATIVE_DCB native{};
    native.DCBlength = sizeof native;
    if (!::GetCommState(m_h, &native))
        return PlatformError::FromSystem(LastErrorCode());
    FromNative(native, dcb);
    return {};
}

long CWin32SerialDevice::Read(char *pBuf, size_t nMax)
{
    DWORD nErrors = 0;
    COMSTAT stat{};
    if (!::ClearCommError(m_h, &nErrors, &stat))
        return Failed(::GetLastError());
    const DWORD nWant = static_cast<DWORD>(std::min<size_t>(nMax, stat.cbInQue));
    if (nWant == 0)
        return 0;
    m_ovRead.Reset();
    DWORD nRead = 0;
    if (::ReadFile(m_h, pBuf, nWant, &nRead, m_ovRead.Get()))
        return static_cast<long>(nRead);
    if (::GetLastError() != ERROR_IO_PENDING)
        return Failed(::GetLastError());
    // The caller's buffer must not be written after we return: wait, or cancel and wait.
    if (::WaitForSingleObject(m_ovRead.Event(), READ_LIMIT_MS) != WAIT_OBJECT_0)
        ::CancelIoEx(m_h, m_ovRead.Get());
    if (!::GetOverlappedResult(m_h, m_ovRead.Get(), &nRead, TRUE)) {
        if (::GetLastError() == ERROR_OPERATION_ABORTED)
            return 0;
        return Failed(::GetLastError());
    }
    return static_cast<long>(nRead);
}

int CWin32SerialDevice::FinishPendingWrite()
{
    if (!m_bWritePending)
        return 0;
    m_bWritePending = false;
    DWORD nWritten = 0;
    if (!::GetOverlappedResult(m_h, m_pWrite->record.Get(), &nWritten, TRUE))
        return LastErrorCode();
    // The write time-out ends a write with fewer bytes and no error; some drivers even
    // report such a write as complete.
    if (nWritten != m_pWrite->strData.size())
        return ERROR_TIMEOUT;
    return 0;
}

long CWin32SerialDevice::Write(const char *pData, size_t nLength)
{
    if (const int nErr = FinishPendingWrite())
        return Failed(static_cast<DWORD>(nErr));
    if (nLength == 0)
        return 0;
    m_pWrite->strData.assign(pData, nLength);
    m_pWrite->record.Reset();
    DWORD nWritten = 0;
    if (::WriteFile(m_h, m_pWrite->strData.data(), static_cast<DWORD>(m_pWrite->strData.size()), &nWritten,
                    m_pWrite->record.Get())) {
        // Done at once, but cut short only by the time-out.
        return nWritten == nLength ? static_cast<long>(nWritten) : Failed(ERROR_TIMEOUT);
    }
    if (::GetLastError() != ERROR_IO_PENDING)
        return Failed(::GetLastError());
    m_bWritePending = true;
    return static_cast<long>(nLength);
}

PlatformError CWin32SerialDevice::Purge(bool bInput, bool bOutput)
{
    const DWORD nFlags = (bInput ? PURGE_RXCLEAR : 0u) | (bOutput ? PURGE_TXCLEAR : 0u);
    if (nFlags && !::PurgeComm(m_h, nFlags))
        return PlatformError::FromSystem(LastErrorCode());
    return {};
}

void CWin32SerialDevice::AbandonWait()
{
    if (!m_bWaitPending)
        return;
    m_bWaitPending = false;
    // A driver that answers ends the wait at the new mask (a cancel is not reliable on
    // every driver); one that does not is not waited for: its record outlives the handle.
    ::SetCommMask(m_h, 0);
    ::CancelIoEx(m_h, m_pWait->record.Get());
    Abandon(m_pWait);
}

void CWin32SerialDevice::AbandonWrite(bool bDriverAnswers)
{
    if (!m_bWritePending)
        return;
    m_bWritePending = false;
    // The last bytes may leave while the driver answers; it has the write time-out to do it.
    if (!bDriverAnswers || ::WaitForSingleObject(m_pWrite->record.Event(), RELEASE_LIMIT_MS) != WAIT_OBJECT_0)
        ::PurgeComm(m_h, PURGE_TXABORT);
    Abandon(m_pWrite);
}

PlatformError CWin32SerialDevice::Close()
{
    if (m_h == INVALID_HANDLE_VALUE)
        return {};
    DWORD nErrors = 0;
    COMSTAT stat{};
    // After an unplug the driver fails this at once; nothing more is asked of it then.
    const bool bDriverAnswers = ::ClearCommError(m_h, &nErrors, &stat) != 0;
    AbandonWait();
    AbandonWrite(bDriverAnswers);
    if (bDriverAnswers) {
        // A completed write may still sit in the driver's buffer: the last bytes must leave
        // at the port's speed, not the restored one.
        const ULONGLONG nDrainEnd = ::GetTickCount64() + DRAIN_LIMIT_MS;
        while (::ClearCommError(m_h, &nErrors, &stat) && stat.cbOutQue > 0 && ::GetTickCount64() < nDrainEnd)
            ::Sleep(2);
        ::SetCommState(m_h, &m_dcbSaved);
        ::SetCommTimeouts(m_h, &m_timeoutsSaved);
    }
    const int nErr = ::CloseHandle(m_h) ? 0 : LastErrorCode();
    m_h = INVALID_HANDLE_VALUE;
    m_bWaitEnded = false;
    m_bQueuedSignal = false;
    m_pWait.reset();
    m_pWrite.reset();
    ReleaseEnded();
    return PlatformError::FromSystem(nErr);
}

WaitHandle CWin32SerialDevice::BeginWait(unsigned nWant)
{
    if (m_h == INVALID_HANDLE_VALUE)
        return NO_WAIT_HANDLE;
    // One wait is armed at a time; it is also what tells of a device that went away.
    if (!m_bWaitPending && !m_bWaitEnded) {
        m_pWait->record.Reset();
        m_pWait->nMask = 0;
        m_nWaitError = 0;
        if (::WaitCommEvent(m_h, &m_pWait->nMask, m_pWait->record.Get())) {
            m_bWaitEnded = true;
            ::SetEvent(m_pWait->record.Event());
        } else if (::GetLastError() == ERROR_IO_PENDING) {
            m_bWaitPending = true;
        } else {
            m_nWaitError = ::GetLastError();
            m_bWaitEnded = true;
            ::SetEvent(m_pWait->record.Event());
        }
    }
    // Bytes that came while the port's queue was full raise no new event: wake for them.
    if ((nWant & WAIT_READABLE) && !m_bWaitEnded && !m_bQueuedSignal) {
        DWORD nErrors = 0;
        COMSTAT stat{};
        if (!::ClearCommError(m_h, &nErrors, &stat) || stat.cbInQue > 0) {
            m_bQueuedSignal = true;
            ::SetEvent(m_pWait->record.Event());
        }
    }
    return reinterpret_cast<WaitHandle>(m_pWait->record.Event());
}

unsigned CWin32SerialDevice::GoneOrIdle(DWORD nWaitError)
{
    // A wait also ends with an error when the mask changed; only a device that no
    // longer answers at all is gone.
    DWORD nErrors = 0;
    COMSTAT stat{};
    if (::ClearCommError(m_h, &nErrors, &stat))
        return stat.cbInQue ? WAIT_READABLE : 0u;
    m_lastError =
        PlatformError::FromSystem(static_cast<int>(::GetLastError() ? ::GetLastError() : nWaitError));
    return WAIT_HANGUP;
}

unsigned CWin32SerialDevice::EndWait(unsigned nReported)
{
    if (!(nReported & WAIT_READABLE) || m_h == INVALID_HANDLE_VALUE)
        return 0;
    const bool bQueued = m_bQueuedSignal;
    m_bQueuedSignal = false;
    if (m_bWaitEnded) {
        m_bWaitEnded = false;
        ::ResetEvent(m_pWait->record.Event());
        return m_nWaitError ? GoneOrIdle(m_nWaitError) : WAIT_READABLE;
    }
    if (!m_bWaitPending)
        return bQueued ? WAIT_READABLE : 0u;
    DWORD nDummy = 0;
    if (::GetOverlappedResult(m_h, m_pWait->record.Get(), &nDummy, FALSE)) {
        m_bWaitPending = false;
        ::ResetEvent(m_pWait->record.Event());
        return m_pWait->nMask ? WAIT_READABLE : GoneOrIdle(0);
    }
    const DWORD nErr = ::GetLastError();
    if (nErr == ERROR_IO_INCOMPLETE) {
        // Woken by hand for queued bytes; the wait itself goes on. Its completion may
        // have come between the look and the reset, so look again.
        ::ResetEvent(m_pWait->record.Event());
        if (HasOverlappedIoCompleted(m_pWait->record.Get()))
            ::SetEvent(m_pWait->record.Event());
        return WAIT_READABLE;
    }
    m_bWaitPending = false;
    ::ResetEvent(m_pWait->record.Event());
    return GoneOrIdle(nErr);
}
