#pragma once
// The receive notifier's one wait, written for each platform: it sleeps until the stop,
// the port's wake event or the device, serving the device meanwhile (bytes into the
// port's queue, the rest of a background write out). No time limit, no polling.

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

protected:
    ~IWaitedPort() = default;
};

constexpr int WAIT_STOP = 0;
constexpr int WAIT_EVENT = 1;
constexpr int WAIT_FAILED = 2;

int WaitForPortEvents(CWakeEvent &evStop, IWaitedPort &port);
