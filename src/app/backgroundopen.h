#pragma once
// One Open of the port on a thread of its own, nothing shown: a network port's Open looks up
// a name, connects and waits for the server for up to 5 s, and a reconnection tries it
// again every second, so it must not hold the thread that runs the event loop.

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

class CSerialPort;
class QObject;

// Its end is told on pContext's thread, from its event loop, unless Cancel came first.
class CBackgroundOpen
{
public:
    CBackgroundOpen() = default;
    CBackgroundOpen(const CBackgroundOpen &) = delete;
    CBackgroundOpen &operator=(const CBackgroundOpen &) = delete;
    ~CBackgroundOpen() { Cancel(); }

    bool IsRunning() const { return m_thread.joinable(); }
    void Start(CSerialPort &port, QObject *pContext, std::function<void(int bOpened)> fnDone);
    // Ends the Open and waits for its thread; a port it opened after all is closed again.
    void Cancel();

private:
    CSerialPort *m_pPort = nullptr;
    std::thread m_thread;
    std::atomic<int> m_nResult{0};
    uint64_t m_nRun = 0; // an end posted before a Cancel is not taken for a later run's
};
