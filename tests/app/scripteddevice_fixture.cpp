/*
 * Plays the device end of a pty: bytes read from the master collect in a buffer, are cut into
 * requests and replies, recorded, and answered as the public settings direct. The script class
 * polls its queued steps from a timer, one step per tick at most. Both depend on a running event
 * loop, nested or not. Steps go in before Start, since a tick that finds none left stops the
 * timer.
 */
#include "scripteddevice_fixture.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <cerrno>
#include <unistd.h>

CScriptedDevice::CScriptedDevice(CPtyPair &pty) : m_pty(pty), m_notifier(pty.Master(), QSocketNotifier::Read)
{
    connect(&m_notifier, &QSocketNotifier::activated, this, &CScriptedDevice::OnReadable);
}

void CScriptedDevice::SendLine(const std::string &strLine)
{
    m_pty.WriteMaster(strLine + "\r\n");
}

std::vector<std::string> CScriptedDevice::KeyReports() const
{
    std::vector<std::string> reports;
    for (const std::string &str : m_requests)
        if (str.rfind("QZK", 0) == 0)
            reports.push_back(str);
    return reports;
}

void CScriptedDevice::OnReadable()
{
    char buf[4096];
    const ssize_t n = ::read(m_pty.Master(), buf, sizeof buf);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    // End of file or a real error can leave the descriptor readable, and the notifier would then
    // fire without end.
    if (n <= 0) {
        m_notifier.setEnabled(false);
        return;
    }
    m_strBuffer.append(buf, static_cast<size_t>(n));
    for (;;) {
        // The switch byte has no line end, so it is taken off before the search for CR LF:
        // "\xA5QZX\r\n" gives two requests, "\xA5" and "QZX".
        if (!m_strBuffer.empty() && m_strBuffer[0] == '\xA5') {
            m_strBuffer.erase(0, 1);
            OnRequest("\xA5");
            continue;
        }
        const auto nEnd = m_strBuffer.find("\r\n");
        // An unfinished line stays in the buffer for the next read, even when CR and LF arrive
        // apart.
        if (nEnd == std::string::npos)
            break;
        const std::string strLine = m_strBuffer.substr(0, nEnd);
        m_strBuffer.erase(0, nEnd + 2);
        if (strLine == "A" || strLine == "N" || strLine == "U")
            m_replies.push_back(strLine);
        else
            OnRequest(strLine);
    }
}

void CScriptedDevice::OnRequest(const std::string &strRequest)
{
    // Recorded before the mute check, so a silent device still shows what was sent.
    m_requests.push_back(strRequest);
    if (m_bMute)
        return;
    if (strRequest == "\xA5") {
        if (m_bAnswerSwitch)
            SendLine("ALLCMDEXTSWITCHED");
    } else if (strRequest == "QZX") {
        // With m_nAnswerExitFrom at 3, two exits go unanswered and the third and later ones get
        // "A". Exits received while muted are not counted.
        if (++m_nExitSeen >= m_nAnswerExitFrom)
            SendLine("A");
    } else if (strRequest == "QZRM" || strRequest == "QZRT") {
        SendLine(m_strSizeAnswer);
        for (const std::string &str : m_firstScreen)
            SendLine(str);
    } else if (strRequest.rfind("QZK", 0) == 0) {
        if (m_bHoldKeyAnswers)
            ++m_nHeldKeyAnswers;
        else
            SendLine("A");
    } else {
        SendLine("U");
    }
}

void CScriptedDevice::AnswerHeldKeys(int n)
{
    // Stops at whichever runs out first: n = 5 with 2 held sends two answers and leaves none held.
    for (; n > 0 && m_nHeldKeyAnswers > 0; --n, --m_nHeldKeyAnswers)
        SendLine("A");
}

CTestScript::CTestScript(int nStepMs) : m_nStepMs(nStepMs)
{
    m_timer.setInterval(5);
    connect(&m_timer, &QTimer::timeout, this, &CTestScript::Tick);
}

void CTestScript::Then(const char *pszWhat, std::function<bool()> cond, std::function<void()> action)
{
    // Only the pointer to the text is kept, so it must stay valid as long as the script; a literal
    // does.
    m_steps.push_back(Step{pszWhat, std::move(cond), std::move(action)});
}

void CTestScript::ThenTimeOut(const char *pszWhat, CManualClock &clock, std::function<bool()> cond)
{
    Then(
        pszWhat, [&clock, cond] { return (!cond || cond()) && clock.NextTickInMs() >= 0; },
        [&clock] { clock.AdvanceToNextTick(); });
}

void CTestScript::Start()
{
    m_deadline = QDeadlineTimer(m_nStepMs);
    m_timer.start();
}

void CTestScript::Tick()
{
    if (Done()) {
        m_timer.stop();
        return;
    }
    Step &step = m_steps[m_nNext];
    if (step.cond()) {
        // Moved on before the action runs, because the action may enter a nested loop where this
        // timer ticks again and would repeat the same step.
        ++m_nNext;
        m_deadline = QDeadlineTimer(m_nStepMs);
        if (step.action)
            step.action();
        // A failed Qt Test check inside an action only leaves that action, so the failure is
        // picked up here to end the script.
        if (QTest::currentTestFailed())
            Abandon(std::string("check failed after: ") + step.pszWhat);
        return;
    }
    if (m_deadline.hasExpired())
        Abandon(std::string("timed out waiting for: ") + step.pszWhat);
}

void CTestScript::Abandon(const std::string &strWhy)
{
    m_strFailure = strWhy;
    // Done becomes true although steps were skipped; m_strFailure tells the two endings apart.
    // Closing the modal window lets the loop it runs return.
    m_nNext = m_steps.size();
    m_timer.stop();
    if (QWidget *pModal = QApplication::activeModalWidget())
        pModal->close();
}
