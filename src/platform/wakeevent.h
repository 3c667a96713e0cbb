#pragma once
// A wake-up channel that one thread sets and another waits on together with the device:
// an eventfd on POSIX (poll()able), an unnamed manual-reset event on Windows
// (WaitForMultipleObjects). Set from any thread; Reset by the waiter after a wake-up.

#include <cstdint>

// What a platform wait takes: a descriptor on POSIX, a HANDLE on Windows.
using WaitHandle = std::intptr_t;
inline constexpr WaitHandle NO_WAIT_HANDLE = -1;

class CWakeEvent
{
public:
    CWakeEvent();
    ~CWakeEvent();
    CWakeEvent(const CWakeEvent &) = delete;
    CWakeEvent &operator=(const CWakeEvent &) = delete;

    bool IsValid() const { return m_h != NO_WAIT_HANDLE; }
    WaitHandle GetHandle() const { return m_h; }
    void Set();
    void Reset();

private:
    WaitHandle m_h = NO_WAIT_HANDLE;
};
