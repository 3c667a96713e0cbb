#pragma once
// A wake-up channel a poll() can wait on: set from any thread, cleared by the waiter.
// Reading an eventfd empties its counter, so Reset after a wake-up gives auto-reset use.

class CEventFd
{
public:
    CEventFd();
    ~CEventFd();
    CEventFd(const CEventFd &) = delete;
    CEventFd &operator=(const CEventFd &) = delete;

    bool IsValid() const { return m_fd >= 0; }
    int GetFd() const { return m_fd; }
    void Set();
    void Reset();
    // True when set; does not clear it.
    bool IsSet() const;

private:
    int m_fd = -1;
};
