#pragma once
// Opens the port while the window stays alive. A network port's Open looks up a name,
// connects and waits for the server for up to 5 s: it runs on a thread of its own while a
// small modal box says where it connects, with a Cancel button that ends the wait; or,
// for a reconnection's retries, with no box at all.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

class CSerialPort;
class QObject;
class QWidget;

struct COpenResult
{
    int nResult = 0;         // Open's result
    bool bCancelled = false; // the user pressed Cancel
};

COpenResult OpenPortWithCancel(CSerialPort &port, const std::string &strWhere, QWidget *pParent);

// One Open on a thread of its own, nothing shown. Its end is told on pContext's thread,
// from its event loop, unless Cancel came first.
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
