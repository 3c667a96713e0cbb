#include "link/receivenotifier.h"

#include "link/serialport.h"

#include <cerrno>
#include <poll.h>
#include <system_error>

namespace {
constexpr int WAIT_STOP = 0;
constexpr int WAIT_EVENT = 1;
constexpr int WAIT_FAILED = 2;

// Sleeps until the stop or the port's wait event, serving the device meanwhile: bytes
// into the port's queue, the rest of a background write out. No time limit.
int WaitForEvents(CEventFd &evStop, CSerialPort &port)
{
    for (;;) {
        const CSerialPort::CWaitPoll wp = port.GetWaitPoll();
        pollfd fds[3] = {
            {evStop.GetFd(), POLLIN, 0}, {port.GetWaitEvent(), POLLIN, 0}, {wp.fdDevice, wp.nEvents, 0}};
        const nfds_t nCount = wp.fdDevice >= 0 ? 3 : 2;
        // With the wait event already signalled only the stop is looked at; it comes first.
        const int nReady = ::poll(fds, nCount, wp.bSignalled ? 0 : -1);
        const int nErr = nReady < 0 ? errno : 0;
        // Also on the way out: Close waits for the thread to let go of the device.
        const bool bSignalled = port.ServiceWait(wp, nReady > 0 && nCount == 3 ? fds[2].revents : 0);
        if (nReady < 0) {
            if (nErr == EINTR)
                continue;
            return WAIT_FAILED;
        }
        if (fds[0].revents) {
            evStop.Reset();
            return WAIT_STOP;
        }
        if (bSignalled)
            return WAIT_EVENT;
    }
}
} // namespace

int ReceiveNotifierProc(CReceiveNotifier *pNotifier)
{
    CSerialPort &port = *pNotifier->m_pPort;
    port.ArmWait();
    // Start returns only now, so an Open right after it is never reset away unseen.
    pNotifier->m_started.release();
    for (;;) {
        switch (WaitForEvents(pNotifier->m_evStop, port)) {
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
    if (m_thread.joinable() || !m_evStop.IsValid() || port.GetWaitEvent() < 0)
        return 0;
    m_evStop.Reset();
    m_pPort = &port;
    m_post = std::move(post);
    try {
        m_thread = std::thread(ReceiveNotifierProc, this);
    } catch (const std::system_error &) {
        return 0;
    }
    m_started.acquire();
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
