#include "link/receivenotifier.h"

#include "link/serialport.h"
#include "platform/notifierwait.h"

#include <chrono>
#include <system_error>

namespace {
constexpr std::chrono::milliseconds FAILED_WAIT_PAUSE{20};
} // namespace

int ReceiveNotifierProc(CReceiveNotifier *pNotifier)
{
    CSerialPort &port = *pNotifier->m_pPort;
    port.ArmWait();
    // Start returns only now, so an Open right after it is never reset away unseen.
    {
        std::lock_guard lock(pNotifier->m_mxStarted);
        pNotifier->m_bStarted = true;
    }
    pNotifier->m_cvStarted.notify_all();
    for (;;) {
        switch (WaitForPortEvents(pNotifier->m_evStop, port)) {
        case NotifierWait::Stop:
            return 0;
        case NotifierWait::Event:
            pNotifier->m_post();
            break;
        case NotifierWait::Failed:
            // Not even the stop can be waited on: a wait that keeps failing is paced, and
            // the stop is seen through the flag.
            if (pNotifier->m_bStopRequested)
                return 0;
            std::this_thread::sleep_for(FAILED_WAIT_PAUSE);
            break;
        }
        port.ArmWait();
    }
}

CReceiveNotifier::~CReceiveNotifier()
{
    SignalStop();
    Join();
}

int CReceiveNotifier::Start(CSerialPort &port, std::function<void()> post)
{
    if (m_thread.joinable() || !m_evStop.IsValid() || port.GetWaitEvent() == NO_WAIT_HANDLE)
        return 0;
    m_evStop.Reset();
    m_bStopRequested = false;
    m_pPort = &port;
    m_post = std::move(post);
    m_bStarted = false;
    try {
        m_thread = std::thread(ReceiveNotifierProc, this);
    } catch (const std::system_error &) {
        return 0;
    }
    std::unique_lock lock(m_mxStarted);
    m_cvStarted.wait(lock, [this] { return m_bStarted; });
    return 1;
}

void CReceiveNotifier::SignalStop()
{
    m_bStopRequested = true;
    m_evStop.Set();
}

void CReceiveNotifier::Join()
{
    if (m_thread.joinable())
        m_thread.join();
}
