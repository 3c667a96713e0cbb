#pragma once
// The one serial port of the program. It keeps its whole configuration while closed and
// applies it at Open. Received bytes go from the device into a bounded queue of the port
// (filled by the receive notifier's thread and by Read); Read takes from that queue only.
// A write sends what the device takes at once; the notifier's thread sends the rest.
//
// How the port and the receive notifier cooperate
// - Two threads, one lock. The user-interface thread opens, closes, reads, writes and
//   configures; the notifier's thread only waits and services. Every member below is
//   guarded by m_mutex, except the state word, which is also read without it.
// - One wait per turn. The notifier calls ArmWait (which resets the wake event and, with the
//   port open, arms a wait for the event character), then loops: GetWaitPoll says what to
//   wait on (the device's handle from ISerialDevice::BeginWait, and whether it is wanted
//   for reading, for writing, or only to see a hang-up); the platform's WaitForPortEvents
//   sleeps on the stop event, the port's wake event and that handle; ServiceWait, always
//   called after it, hands the device's readiness to EndWait, pumps bytes into the queue,
//   continues a background write, and says whether the armed wait is over. Then one
//   notification is posted and the next turn arms again.
// - The wake event (m_evWake) is how the user-interface thread reaches a sleeping
//   notifier: Open (after the state is PORT_OPEN, so the wait lands on the new device),
//   Close, a write left for the background, and a Read that makes room in a full queue.
// - The generation counter changes at every Open and Close. A wait that began on an
//   earlier device reports readiness that means nothing; ServiceWait drops it.
// - m_bDevicePolled is set while the notifier may still use the device's handle. Close
//   waits (a bounded time) until it is clear, so the device is free to be opened again.
// - The event character is looked for in the bytes as they reach the queue, not left to
//   the driver: a full queue or a character that came while no wait was armed still ends
//   the next wait at once, so no line is left unnoticed.
// On POSIX the handle is the tty's descriptor and the wait is poll(); on Windows it is an
// overlapped WaitCommEvent and WaitForMultipleObjects (platform/windows/serialdevice.h).

#include "link/seriallink.h"
#include "platform/dcb.h"
#include "platform/notifierwait.h"
#include "platform/platformerror.h"
#include "platform/serialdevice.h"
#include "platform/wakeevent.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Why the last platform call of the port failed.
struct CPortError
{
    std::string strPath;    // device path
    std::string strCall;    // "open", "configure", "read", ...
    PlatformError sysError; // the system's code; none: no failure recorded
    std::string strReason;  // plain words
};

class CSerialPort : public ISerialLink, public IWaitedPort
{
public:
    using DeviceResolver = std::function<std::string(int nPortNumber)>;

    static constexpr int INPUT_QUEUE_SIZE = 1024;
    static constexpr int WRITE_TIMEOUT_MS = 1000;
    static constexpr int READTEXT_MAX = 79;
    static constexpr int READ_AVAILABLE_MAX = 16384;

    CSerialPort(); // the platform's backend
    explicit CSerialPort(std::unique_ptr<ISerialDevice> pDevice);
    ~CSerialPort() override;
    CSerialPort(const CSerialPort &) = delete;
    CSerialPort &operator=(const CSerialPort &) = delete;

    int Open();
    int Close();
    void SetPortIndex(int nIndex);
    int GetPortIndex() const { return m_nPortIndex; }
    int GetState() const override { return m_nState.load(); }

    int SetDcb(const DCB &dcb);
    DCB GetDcb() const;
    int SetLineSettings(const std::string &strText);
    std::string GetLineSettings() const;
    int SetHandshake(int nCode);
    int GetHandshake() const;
    // What the driver holds since SetEventMask read its configuration back (at Open: the
    // settings above). A driver may not take every setting (a pty has no parity).
    std::string GetTakenLineSettings() const;
    int GetTakenHandshake() const;
    static std::string LineSettingsOf(const DCB &dcb);
    static int HandshakeOf(const DCB &dcb);

    int Write(const char *pData, int nLength);
    int WriteText(const std::string &strText) override;
    int Read(char *pBuf, int nMax);
    std::string ReadText() override;
    std::string ReadAvailable() override;
    int SetEventMask(uint32_t nMask, char chEvent);
    int Purge();

    // Port number (index + 1) -> device path; installed by the application.
    void SetDeviceResolver(DeviceResolver resolver);
    std::string GetDevicePath() const;
    CPortError GetLastError() const;
    // Ends an Open that waits for a network server (true, from any thread), or clears that
    // request before the next Open (false).
    void CancelOpen(bool bCancelled);
    // What the device reported since the last call (a server that changed a setting).
    std::vector<std::string> TakeNotes();
    std::string GetLastErrorText() const; // "<path>: <reason>", empty when none

    // The receive notifier's side. ArmWait resets the wait event and, when the port is open,
    // arms one wait for the event character. GetWaitPoll says what to wait on; after the
    // wait ServiceWait moves bytes, continues a background write and tells whether the
    // wait event is signalled. Every GetWaitPoll must be followed by a ServiceWait.
    void ArmWait();
    WaitHandle GetWaitEvent() const override { return m_evWake.GetHandle(); }
    CWaitPoll GetWaitPoll() override;
    bool ServiceWait(const CWaitPoll &wp, unsigned nReported) override;
    WaitFailure FailWait(const CWaitPoll &wp, const PlatformError &error) override;

private:
    using Clock = std::chrono::steady_clock;
    static constexpr int RELEASE_TIMEOUT_MS = 500; // bound for the notifier to leave its poll

    int CloseLocked(std::unique_lock<std::mutex> &lock);
    int PurgeLocked();
    void PumpInputLocked();
    void ContinueWriteLocked();
    void RecordErrorLocked(const char *pszCall, const PlatformError &error);
    void FailLocked(const char *pszCall, const PlatformError &error);
    void SignalWaitLocked();
    void SetWakeLocked();
    void ResetWakeLocked();
    void DropPendingWriteLocked();
    bool TakeDeviceNotesLocked();

    std::unique_ptr<ISerialDevice> m_pDevice;
    DeviceResolver m_resolver;
    mutable std::mutex m_mutex;          // state, device, arming, queue and the background write
    std::condition_variable m_cvChanged; // a background write ended; the notifier left its poll
    CWakeEvent m_evWake;

    std::atomic<int> m_nState{PORT_CLOSED};
    DCB m_dcb;      // the user's settings
    DCB m_dcbTaken; // what the driver holds
    int m_nPortIndex = 0;
    uint32_t m_nEventMask = 0;
    uint64_t m_nGeneration = 0; // changes at every Open and Close
    std::string m_strOpenPath;
    CPortError m_error;
    std::vector<std::string> m_notes;

    bool m_bDevicePolled = false;   // the notifier is in (or entering) a poll on the device
    bool m_bPolledReadable = false; // ... and the bytes that arrive end that poll
    bool m_bServicing = false;      // the notifier is in ServiceWait and looks at the signal itself
    bool m_bWakeSet = false;        // m_evWake is set: no second write, no empty read
    bool m_bWaitArmed = false;
    bool m_bWaitSignalled = false;
    bool m_bRxFlagSeen = false; // event character received while no wait was armed
    std::string m_strRxQueue;

    bool m_bWriteInProgress = false;
    bool m_bWriteCutShort = false;
    std::string m_strPendingWrite;
    Clock::time_point m_tWriteStart;
};
