#pragma once
// The worker thread that wakes the main window when the event character has arrived.
// It sleeps in one platform wait on the stop channel, the port's wait event and the open device.

#include "platform/wakeevent.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class CSerialPort;
class CReceiveNotifier;

// The thread's loop; returns 0 when the stop has been signalled.
int ReceiveNotifierProc(CReceiveNotifier *pNotifier);

class CReceiveNotifier
{
public:
    CReceiveNotifier() = default;
    ~CReceiveNotifier(); // signals the stop and waits for the thread
    CReceiveNotifier(const CReceiveNotifier &) = delete;
    CReceiveNotifier &operator=(const CReceiveNotifier &) = delete;

    // post is called from the thread for every notification; it must not block. 1 / 0.
    int Start(CSerialPort &port, std::function<void()> post);
    // Asks the thread to end; does not wait.
    void SignalStop();
    // Waits for the thread to return; the port must outlive this.
    void Join();
    bool IsRunning() const { return m_thread.joinable(); }

private:
    friend int ReceiveNotifierProc(CReceiveNotifier *pNotifier);

    CWakeEvent m_evStop;
    std::atomic<bool> m_bStopRequested{false}; // the stop, for when m_evStop cannot be waited on
    CSerialPort *m_pPort = nullptr;
    std::function<void()> m_post;
    // Not a std::binary_semaphore: MinGW's libstdc++ 12 can lose its release and hang Start.
    std::mutex m_mxStarted;
    std::condition_variable m_cvStarted;
    bool m_bStarted = false;
    std::thread m_thread;
};
