#pragma once
// The receive notifier's one wait, written for each platform: it sleeps until the stop,
// the port's wake event or the device, serving the device meanwhile (bytes into the
// port's queue, the rest of a background write out). No time limit, no polling.

#include "platform/platformerror.h"
#include "platform/wakeevent.h"

#include <cstdint>

// What one turn of the wait watches: the device's handle and the readiness wanted of it.
struct CWaitPoll
{
    WaitHandle hDevice = NO_WAIT_HANDLE; // nothing to wait for on the device
    unsigned nWant = 0;                  // WAIT_READABLE, WAIT_WRITABLE
    bool bSignalled = false;
    uint64_t nGeneration = 0;
};

// The port as the wait sees it. Every GetWaitPoll is followed by one ServiceWait, which
// gets what the wait saw on the device and says whether the port's wake event is signalled.
class IWaitedPort
{
public:
    virtual CWaitPoll GetWaitPoll() = 0;
    virtual bool ServiceWait(const CWaitPoll &wp, unsigned nReported) = 0;
    virtual WaitHandle GetWaitEvent() const = 0;
    // The wait itself failed (error: as the system said) and would fail again. With the
    // port open on the wait's device, the port fails as at a hang-up and its wait is
    // signalled. Stale: the port was opened or closed since GetWaitPoll (a descriptor
    // closed under the wait), so a new wait may succeed.
    enum class WaitFailure
    {
        LinkFailed,
        Stale,
        NoPort
    };
    virtual WaitFailure FailWait(const CWaitPoll &wp, const PlatformError &error) = 0;

protected:
    ~IWaitedPort() = default;
};

enum class NotifierWait
{
    Stop,  // the stop was signalled
    Event, // the port's wait is over (also when a failed wait failed the open port)
    Failed // the wait failed with no open port to report it on
};

NotifierWait WaitForPortEvents(CWakeEvent &evStop, IWaitedPort &port);
