#pragma once
// Waiting for a lost device and taking it back, written once for the window program and
// the scripted mode. It has no clock, timer, event loop or port of its own: the host opens
// and closes the port (the console command's own open path), runs one retry timer and
// waits on the device watch's handle in its event loop.
//
// Idle: no loss (the port may be open or closed). Waiting: the port is closed and the
// watch tells when to look; the port is opened only when the same device is there again
// (same path and, where the system names devices, the same name). Resuming: the port is
// open again and the host runs its opening handshake; Resumed ends it, a loss in it
// waits again. The retry timer runs at 1 s only while the watch announces nothing.

#include "engine/commlog.h"
#include "platform/devicewatch.h"

#include <memory>
#include <string>

class IReconnectHost
{
public:
    virtual ~IReconnectHost() = default;
    // Opens the port as the console command does: 1, or 0 with the reason in its words,
    // or REOPEN_PENDING when the open goes on off this thread (a network server may take
    // seconds to answer): the host then calls ReopenFinished from its event loop.
    virtual int ReopenPort(std::string &strReason) = 0;
    // Ends an open still going on; a port it opened after all is closed again.
    virtual void CancelReopen() = 0;
    // Takes in what the port still holds, closes it and drops what was queued for it.
    virtual void ClosePort() = 0;
    // The port is open on the returned device: run the opening handshake (later, from the
    // event loop), then call Resumed.
    virtual void DeviceReturned() = 0;
    // The state or the status text changed.
    virtual void ReconnectChanged() = 0;
    // Wait on this handle from now on (NO_HANDLE: on none) and call OnWatchReady when it is ready.
    virtual void WatchHandle(IDeviceWatch::Handle hWatch) = 0;
    // One-shot; 0 ms: as soon as the event loop is back.
    virtual void SetRetryTimer(int nMs) = 0;
    virtual void KillRetryTimer() = 0;
};

class CReconnector
{
public:
    enum class State
    {
        Idle,
        Waiting,
        Resuming,
    };
    static constexpr int RETRY_MS = 1000;
    static constexpr int REOPEN_PENDING = 2;

    CReconnector(IReconnectHost &host, CCommLog &log, std::unique_ptr<IDeviceWatch> pWatch);
    CReconnector(const CReconnector &) = delete;
    CReconnector &operator=(const CReconnector &) = delete;
    void SetWatch(std::unique_ptr<IDeviceWatch> pWatch);

    // The setting: with it off a loss is left to the caller, as a link error.
    bool m_bEnabled = false;

    // The port has opened on strPath: the device to wait for should it go.
    void PortOpened(const std::string &strPath);
    // The open port failed (strReason says how). True when waiting begins or goes on: the
    // caller keeps its console. Safe deep inside a dispatch: the port is closed later,
    // from the retry timer.
    bool DeviceLost(const std::string &strReason);
    void OnWatchReady();
    void OnRetryTimer();
    // Looks at once (the user's "Reconnect now").
    void ReconnectNow();
    // The open that ReopenPort left going on has ended.
    void ReopenFinished(int bOpened, const std::string &strReason);
    // The handshake after the return is done: the link is whole again.
    void Resumed();
    // Closes the port and stops waiting (the user's "Release port").
    void Release();
    // Stops waiting without touching the port again (the console or the program ends).
    void Stop();

    State GetState() const { return m_state; }
    bool IsAway() const { return m_state == State::Waiting; }
    const std::string &Path() const { return m_strPath; }
    // "waiting for /dev/ttyUSB0…", with why the last look did not open it.
    std::string StatusText() const;

private:
    void StartWatching();
    void EndWatching();
    void TryReopen();
    void Reopened();
    void NotOpened(const std::string &strReason);
    void Note(const std::string &strText);
    void SetReason(const std::string &strReason);

    IReconnectHost &m_host;
    CCommLog &m_log;
    std::unique_ptr<IDeviceWatch> m_pWatch;
    State m_state = State::Idle;
    std::string m_strPath;
    std::string m_strIdentity; // of the device that went away; empty: the system names none
    std::string m_strReason;   // why the last look did not open it
    bool m_bClosePending = false;
    bool m_bWatching = false;
    bool m_bReopening = false; // an open goes on off the host's thread
};
