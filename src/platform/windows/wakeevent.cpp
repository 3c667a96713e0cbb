#include "platform/wakeevent.h"

#include "platform/windows/windowsapi.h"

namespace {
HANDLE Native(WaitHandle h)
{
    return reinterpret_cast<HANDLE>(h);
}
} // namespace

// Manual-reset, so that every waiter that looks sees it until the owner resets it.
CWakeEvent::CWakeEvent()
{
    if (HANDLE h = ::CreateEventW(nullptr, TRUE, FALSE, nullptr))
        m_h = reinterpret_cast<WaitHandle>(h);
}

CWakeEvent::~CWakeEvent()
{
    if (IsValid())
        ::CloseHandle(Native(m_h));
}

void CWakeEvent::Set()
{
    ::SetEvent(Native(m_h));
}

void CWakeEvent::Reset()
{
    ::ResetEvent(Native(m_h));
}
