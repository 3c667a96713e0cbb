#pragma once
// What the link engine needs from the window side: the reply timer and one turn of
// the message loop. The main window implements it with Qt; tests drive it by hand.

constexpr int TIMER_REPLY = 1;
constexpr int TIMER_LOGFLUSH = 2;

class ILinkHost
{
public:
    virtual ~ILinkHost() = default;
    // Periodic; starting it while it runs restarts the period. The engine kills it
    // at its first tick, so it acts as a one-shot.
    virtual void SetReplyTimer(int nMs) = 0;
    virtual void KillReplyTimer() = 0;
    // Handle one message of the thread, waiting while there is none (SendAndWait's loop).
    virtual void PumpOneMessage() = 0;
    // Ask for another receive notification: lines left in the buffer when a waiting
    // request was answered are taken after the waiting caller has resumed.
    virtual void PostSerialRx() = 0;
};
