#include "platform/wakeevent.h"

#include "platform/retry.h"

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

CWakeEvent::CWakeEvent() : m_h(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CWakeEvent::~CWakeEvent()
{
    if (m_h >= 0)
        ::close(static_cast<int>(m_h));
}

void CWakeEvent::Set()
{
    const uint64_t nOne = 1;
    // Only EAGAIN can stop it (counter at its maximum), which still leaves it set.
    RetryOnEintr([&] { return ::write(static_cast<int>(m_h), &nOne, sizeof nOne); });
}

void CWakeEvent::Reset()
{
    uint64_t nCount = 0;
    RetryOnEintr([&] { return ::read(static_cast<int>(m_h), &nCount, sizeof nCount); });
}
