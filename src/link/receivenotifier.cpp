#include "link/receivenotifier.h"

#include "link/serialport.h"
#include "platform/notifierwait.h"

#include <system_error>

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
        case WAIT_STOP:
            return 0;
        case WAIT_EVENT:
            pNotifier->m_post();
            break;
        default:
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
    m_evStop.Set();
}

void CReceiveNotifier::Join()
{
    if (m_thread.joinable())
        m_thread.join();
}
