#include "platform/notifierwait.h"

#include "platform/serialdevice.h"
#include "platform/wakeevent.h"

#include <cerrno>
#include <poll.h>

namespace {
// A poll that fails for want of kernel memory may succeed a moment later; a few tries
// tell a passing shortage from a lasting one.
constexpr int SHORTAGE_TRIES = 5;
} // namespace

NotifierWait WaitForPortEvents(CWakeEvent &evStop, IWaitedPort &port)
{
    int nShortages = 0;
    for (;;) {
        const CWaitPoll wp = port.GetWaitPoll();
        const short nEvents = static_cast<short>(((wp.nWant & WAIT_READABLE) ? POLLIN : 0) |
                                                 ((wp.nWant & WAIT_WRITABLE) ? POLLOUT : 0));
        pollfd fds[3] = {{static_cast<int>(evStop.GetHandle()), POLLIN, 0},
                         {static_cast<int>(port.GetWaitEvent()), POLLIN, 0},
                         {static_cast<int>(wp.hDevice), nEvents, 0}};
        const nfds_t nCount = wp.hDevice != NO_WAIT_HANDLE ? 3 : 2;
        // With the wait event already signalled only the stop is looked at; it comes first.
        const int nReady = ::poll(fds, nCount, wp.bSignalled ? 0 : -1);
        const int nErr = nReady < 0 ? errno : 0;
        unsigned nReported = 0;
        // A descriptor that is not open (POLLNVAL) cannot be waited on again either.
        bool bInvalid = false;
        for (nfds_t i = 0; nReady > 0 && i < nCount; ++i)
            bInvalid = bInvalid || (fds[i].revents & POLLNVAL);
        if (nReady > 0 && nCount == 3 && !bInvalid) {
            const short nRevents = fds[2].revents;
            // With no events asked for, poll still reports a hang-up.
            nReported = ((nRevents & POLLIN) ? WAIT_READABLE : 0u) |
                        ((nRevents & POLLOUT) ? WAIT_WRITABLE : 0u) |
                        ((nRevents & (POLLHUP | POLLERR)) ? WAIT_HANGUP : 0u);
        }
        // Also on the way out: Close waits for the thread to let go of the device.
        const bool bSignalled = port.ServiceWait(wp, nReported);
        if (nReady < 0 &&
            (nErr == EINTR || ((nErr == ENOMEM || nErr == EAGAIN) && ++nShortages < SHORTAGE_TRIES)))
            continue;
        if (nReady > 0 && (fds[0].revents & POLLIN)) {
            evStop.Reset();
            return NotifierWait::Stop;
        }
        if (nReady < 0 || bInvalid) {
            // Waiting again would fail again at once: the link has failed, as at a hang-up.
            switch (port.FailWait(wp, PlatformError::FromSystem(nReady < 0 ? nErr : EBADF))) {
            case IWaitedPort::WaitFailure::LinkFailed:
                return NotifierWait::Event;
            case IWaitedPort::WaitFailure::NoPort:
                return NotifierWait::Failed;
            case IWaitedPort::WaitFailure::Stale:
                break; // Close took the descriptor away under the wait; the next one is new
            }
        }
        nShortages = 0;
        if (bSignalled)
            return NotifierWait::Event;
    }
}
