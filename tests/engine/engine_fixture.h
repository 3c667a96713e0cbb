#pragma once
// The link engine wired to fakes: a port, a host whose message loop runs a script,
// a console that records what it is told, and a log that keeps its screen text.

#include "engine/clock.h"
#include "engine/commlog.h"
#include "engine/consolelink.h"
#include "engine/linkengine.h"
#include "engine/linkhost.h"
#include "fakeseriallink.h"

#include <QtGlobal>

#include <deque>
#include <functional>
#include <string>
#include <vector>

class CFakeLinkHost : public ILinkHost
{
public:
    void SetReplyTimer(int nMs) override
    {
        m_strCalls += "set:" + std::to_string(nMs) + " ";
        m_bTimerRunning = true;
    }
    void KillReplyTimer() override
    {
        m_strCalls += "kill ";
        m_bTimerRunning = false;
    }
    // One scripted step per message; with the script used up, a running reply timer
    // ticks (time passes). Nothing to deliver would block a real loop for ever.
    void PumpOneMessage() override
    {
        ++m_nPumps;
        if (!m_script.empty()) {
            const std::function<void()> step = std::move(m_script.front());
            m_script.pop_front();
            step();
        } else if (m_bTimerRunning && m_pEngine) {
            m_pEngine->OnReplyTimer();
        } else {
            qFatal("PumpOneMessage: nothing scripted and no timer running: the wait would hang");
        }
    }

    // A real loop delivers the notification later; tests call OnSerialRx themselves.
    void PostSerialRx() override { ++m_nRxPosts; }

    CLinkEngine *m_pEngine = nullptr;
    int m_nRxPosts = 0;
    std::deque<std::function<void()>> m_script;
    std::string m_strCalls;
    bool m_bTimerRunning = false;
    int m_nPumps = 0;
};

class CFakeConsole : public IConsoleLink
{
public:
    void OnDeviceCommand(const std::string &strLine, std::string &strReply) override
    {
        m_strEvents += "cmd:" + strLine + "|" + strReply + " ";
        strReply = m_strAnswer;
        if (m_onCommand)
            m_onCommand(strLine);
    }
    void EndWithError(int nStringId) override { m_strEvents += "end:" + std::to_string(nStringId) + " "; }

    std::string m_strAnswer = "A";
    std::string m_strEvents;
    std::function<void(const std::string &)> m_onCommand; // runs inside the dispatch
};

struct CEngineRig
{
    static constexpr long NOW_MS = 12007; // stamp "2007"

    CEngineRig()
    {
        clock.Set(NOW_MS);
        log.SetLogOnScreen(1);
        log.SetLogAddInfos(1);
        host.m_pEngine = &engine;
    }

    // The device sends bytes and the port announces them.
    void Receive(const std::string &strBytes)
    {
        port.Feed(strBytes);
        engine.OnSerialRx();
        // The window's loop delivers the notifications the engine asks for; inside a
        // SendAndWait they come only after the waiting caller has resumed.
        while (!engine.IsWaiting() && host.m_nRxPosts > nPostsDelivered) {
            ++nPostsDelivered;
            engine.OnSerialRx();
        }
    }
    std::string TakeLog() { return log.TakeScreenLog(); }

    CManualClock clock;
    CCommLog log{clock};
    CFakeSerialLink port;
    CFakeLinkHost host;
    CFakeConsole console;
    CLinkEngine engine{port, log, host};
    int nPostsDelivered = 0;
};

// Log lines as the rig stamps them: each text gets the stamp in front.
inline std::string Stamped(std::initializer_list<const char *> lines)
{
    std::string str;
    for (const char *psz : lines)
        str += std::string("2007") + psz;
    return str;
}
