#pragma once
// The process clock: milliseconds since the program started. Handed in everywhere a
// time is read (log stamps, key expiry), so tests can set it.

#include <chrono>

class IClock
{
public:
    virtual ~IClock() = default;
    virtual long NowMs() const = 0;
};

// Monotonic, starts when constructed; the program constructs one at start-up.
class CSteadyClock : public IClock
{
public:
    long NowMs() const override
    {
        return static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start)
                .count());
    }

private:
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

// A clock the test moves by hand.
class CManualClock : public IClock
{
public:
    long NowMs() const override { return m_nNow; }
    void Set(long nMs) { m_nNow = nMs; }
    void Advance(long nMs) { m_nNow += nMs; }

private:
    long m_nNow = 0;
};
