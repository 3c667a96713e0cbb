#include "platform/notifierwait.h"

#include "platform/serialdevice.h"
#include "platform/wakeevent.h"

#include <cerrno>
#include <poll.h>

int WaitForPortEvents(CWakeEvent &evStop, IWaitedPort &port)
{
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
        if (nReady > 0 && nCount == 3) {
            const short nRevents = fds[2].revents;
            // With no events asked for, poll still reports a hang-up.
            nReported = ((nRevents & POLLIN) ? WAIT_READABLE : 0u) |
                        ((nRevents & POLLOUT) ? WAIT_WRITABLE : 0u) |
                        ((nRevents & (POLLHUP | POLLERR)) ? WAIT_HANGUP : 0u);
        }
        // Also on the way out: Close waits for the thread to let go of the device.
        const bool bSignalled = port.ServiceWait(wp, nReported);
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
