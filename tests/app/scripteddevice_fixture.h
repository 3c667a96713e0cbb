#pragma once
// A device played by the test on the master side of a pty, driven by the test's own
// event loop (QSocketNotifier), so it answers while the program waits in a nested loop.
// It answers the handshake and every request, records what the program sent, and can
// send screen commands of the test's choosing.

#include "mainframe_fixture.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

class CScriptedDevice : public QObject
{
    Q_OBJECT
public:
    explicit CScriptedDevice(CPtyPair &pty);

    // Sends one device line (CR LF added).
    void SendLine(const std::string &strLine);
    // Requests the program sent (line ends stripped; the mode switch as "\xA5").
    std::vector<std::string> m_requests;
    // One-letter replies the program sent to our lines.
    std::vector<std::string> m_replies;
    std::vector<std::string> KeyReports() const;

    bool m_bAnswerSwitch = true;
    int m_nAnswerExitFrom = 1; // the n-th exit command is the first one answered
    bool m_bMute = false;
    std::string m_strSizeAnswer = "AQZR0510";
    // Key reports are recorded but not answered while this is set; AnswerHeldKeys
    // answers the oldest n of them.
    bool m_bHoldKeyAnswers = false;
    int m_nHeldKeyAnswers = 0;
    void AnswerHeldKeys(int n);
    // Screen commands sent right after the size answer.
    std::vector<std::string> m_firstScreen;

private:
    void OnReadable();
    void OnRequest(const std::string &strRequest);

    CPtyPair &m_pty;
    QSocketNotifier m_notifier;
    std::string m_strBuffer;
    int m_nExitSeen = 0;
};

// Steps run from a timer while the program sits in its own (nested) event loops, e.g.
// inside RunConsole: each step waits for its condition, then acts. A step that does not
// come true in time (nStepMs) records the failure and closes the active console so the run
// ends.
class CTestScript : public QObject
{
    Q_OBJECT
public:
    explicit CTestScript(int nStepMs = 5000);
    void Then(const char *pszWhat, std::function<bool()> cond, std::function<void()> action = {});
    // A step that waits for cond and a pending reply time-out on the manual clock, then
    // moves the clock to it: the time-out comes at once instead of in a second.
    void ThenTimeOut(const char *pszWhat, CManualClock &clock, std::function<bool()> cond = {});
    void Start();
    bool Done() const { return m_nNext >= m_steps.size(); }
    std::string m_strFailure;

private:
    struct Step
    {
        const char *pszWhat;
        std::function<bool()> cond;
        std::function<void()> action;
    };
    void Tick();
    void Abandon(const std::string &strWhy);
    std::vector<Step> m_steps;
    size_t m_nNext = 0;
    QTimer m_timer;
    QDeadlineTimer m_deadline;
    int m_nStepMs;
};
