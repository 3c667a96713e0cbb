#include "platform/notifierwait.h"

#include "platform/serialdevice.h"
#include "platform/wakeevent.h"

#include "platform/windows/windowsapi.h"

NotifierWait WaitForPortEvents(CWakeEvent &evStop, IWaitedPort &port)
{
    for (;;) {
        const CWaitPoll wp = port.GetWaitPoll();
        const HANDLE handles[3] = {reinterpret_cast<HANDLE>(evStop.GetHandle()),
                                   reinterpret_cast<HANDLE>(port.GetWaitEvent()),
                                   reinterpret_cast<HANDLE>(wp.hDevice)};
        const DWORD nCount = wp.hDevice != NO_WAIT_HANDLE ? 3 : 2;
        // With the wait event already signalled only the stop is looked at; it comes first.
        const DWORD nResult = ::WaitForMultipleObjects(nCount, handles, FALSE, wp.bSignalled ? 0 : INFINITE);
        const DWORD nErr = nResult == WAIT_FAILED ? ::GetLastError() : 0;
        // The device's handle signals only that its wait ended; the backend says what it saw.
        const unsigned nReported = nResult == WAIT_OBJECT_0 + 2 ? WAIT_READABLE : 0u;
        // Also on the way out: Close waits for the thread to let go of the device.
        const bool bSignalled = port.ServiceWait(wp, nReported);
        if (nResult == WAIT_FAILED) {
            // Waiting again would fail again at once: the link has failed, as at a hang-up.
            switch (port.FailWait(wp, PlatformError::FromSystem(static_cast<int>(nErr)))) {
            case IWaitedPort::WaitFailure::LinkFailed:
                return NotifierWait::Event;
            case IWaitedPort::WaitFailure::NoPort:
                return NotifierWait::Failed;
            case IWaitedPort::WaitFailure::Stale:
                break; // the handles have changed since; the next wait takes the new ones
            }
        }
        if (nResult == WAIT_OBJECT_0) {
            evStop.Reset();
            return NotifierWait::Stop;
        }
        if (bSignalled)
            return NotifierWait::Event;
    }
}
