#pragma once
// The one serial port of the program. It keeps its whole configuration while closed and
// applies it at Open. Received bytes are read by the thread that owns the port when the
// device offers it a handle to watch (a tty), and otherwise go from the device into a bounded
// queue of the port, filled by the receive notifier's thread and by Read. A write sends what
// the device takes at once; the notifier's thread sends the rest.
//
// How the port, its owner and the receive notifier cooperate
// - Two threads, one lock. The owner's thread (the user interface's, or a scripted run's)
//   opens, closes, reads, writes and configures; the notifier's thread only waits and
//   services. Every member below is guarded by m_mutex, except the state word, which is
//   also read without it. A network port opens on a thread of its own, the port closed.
// - The owner reads (SetOwnerReader). While the port is open on a device with an owner read
//   handle, a watch on that handle lives on the owner's thread: made there after the open
//   (at Open, or at the owner's first call when the port was opened elsewhere) and deleted
//   in Close before the device closes, so no watch outlives its descriptor. When it fires
//   the owner's handler reads the device directly (ReadAvailable); a line crosses no thread.
//   The watch is level-triggered: a failed device, ready for ever, pauses it, and so does a
//   handler that read nothing, until the owner's next Read or ReadAvailable.
// - One wait per turn. The notifier calls ArmWait (which resets the wake event and, with the
//   port open, arms a wait for the event character), then loops: GetWaitPoll says what to
//   wait on (the device's handle from ISerialDevice::BeginWait, and whether it is wanted
//   for reading, for writing, or only to see a hang-up); the platform's WaitForPortEvents
//   sleeps on the stop event, the port's wake event and that handle; ServiceWait, always
//   called after it, hands the device's readiness to EndWait, pumps bytes into the queue,
//   continues a background write, and says whether the armed wait is over. Then one
//   notification is posted and the next turn arms again. While the owner reads, the wait
//   asks nothing of the device but writability during a background write, and still sees
//   a hang-up at once, however busy the owner is.
// - The wake event (m_evWake) is how the owner's thread reaches a sleeping notifier: Open
//   (after the state is PORT_OPEN, so the wait lands on the new device), Close, a watch made
//   (the wait stops reading), a write left for the background, and a Read that makes room
//   in a full queue.
// - The generation counter changes at every Open and Close. A wait that began on an
//   earlier device reports readiness that means nothing; ServiceWait drops it.
// - m_bDevicePolled is set while the notifier may still use the device's handle. Close
//   waits (a bounded time) until it is clear, so the device is free to be opened again.
// - The event character is looked for in the bytes as they reach the queue, not left to
//   the driver: a full queue or a character that came while no wait was armed still ends
//   the next wait at once, so no line is left unnoticed.
// On POSIX the handle is the tty's descriptor and the wait is poll(); on Windows it is an
// overlapped WaitCommEvent and WaitForMultipleObjects (platform/windows/serialdevice.h), and
// the device offers no owner read handle: the notifier's thread reads there, and for a
// network port, whose unescaped input may wait in the device with its socket empty.

#include "link/seriallink.h"
#include "platform/dcb.h"
#include "platform/handlewatch.h"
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
#include <thread>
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

    // The owner's reading. Called on the thread that owns the port (the one that closes it
    // and runs the event loop); from then on, while the port is open on a device that offers
    // an owner read handle, the port keeps a watch on it, made with makeWatch on this thread,
    // and fnReadable runs from this thread's event loop while the device holds bytes. It is
    // to read them (ReadAvailable, Read); one that reads nothing pauses the watch until the
    // next read. Close, and an Open of a port that is not closed, then come from this thread.
    void SetOwnerReader(HandleWatchFactory makeWatch, std::function<void()> fnReadable);
    bool IsOwnerReading() const;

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
    bool OnOwnerThreadLocked() const;
    void OwnerCallLocked();
    void WatchLocked();
    void UnwatchLocked();
    void PauseWatchLocked();
    void OnWatchReady();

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

    // The owner's reading (SetOwnerReader). m_pWatch is made, paused and deleted on the
    // owner's thread only, and deleted before the device it watches is closed.
    HandleWatchFactory m_makeWatch;
    std::function<void()> m_fnOwnerReadable;
    std::thread::id m_ownerThread;
    std::unique_ptr<IHandleWatch> m_pWatch;
    bool m_bWatchPaused = false;
    uint64_t m_nOwnerReads = 0; // the owner's Read and ReadAvailable calls

    bool m_bWriteInProgress = false;
    bool m_bWriteCutShort = false;
    std::string m_strPendingWrite;
    Clock::time_point m_tWriteStart;
};
