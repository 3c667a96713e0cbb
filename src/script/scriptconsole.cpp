/*
 * Stands in for the console window: it runs the handshake, keeps the screen model and tells a
 * script how the console fares. Open comes first and builds the grid; device lines then arrive
 * through OnDeviceCommand, and DeviceLost and Resume carry the console over a lost port. From Open
 * on, m_state leaves State::Open at most once, and code that has waited tests it again, because it
 * can change during the wait.
 */
#include "script/scriptconsole.h"

#include "console/keyreport.h"
#include "engine/clock.h"
#include "engine/linkengine.h"
#include "engine/protocol.h"
#include "engine/stringtable.h"

namespace {
// The letter size means nothing without a window; the grid only needs a valid one.
constexpr int MODEL_LETTER_SIZE = 18;
} // namespace

CScriptConsole::CScriptConsole(CLinkEngine &link, CCommLog &log, const IClock &clock)
    : m_link(link), m_log(log), m_clock(clock), m_screen(MODEL_LETTER_SIZE, *this)
{
}

CHandshakeResult CScriptConsole::Open(int nMode)
{
    m_state = State::Open;
    m_nErrorId = 0;
    m_strFailure.clear();
    m_nMode = nMode;
    return Handshake([this] { return m_state != State::Open; });
}

CHandshakeResult CScriptConsole::Handshake(const std::function<bool()> &isEnded)
{
    CHandshakeResult result = RunOpeningHandshake(m_link, m_nMode, isEnded);
    // An ended or failed handshake leaves the old grid in place.
    if (result.bEnded || result.nErrorId)
        return result;
    m_screen.m_grid.Destroy();
    m_screen.m_grid.Create(nullptr, static_cast<unsigned>(result.nRows), static_cast<unsigned>(result.nCols));
    m_screen.InitColors(DEFAULT_BACK);
    m_screen.ResetAreas();
    return result;
}

void CScriptConsole::DeviceLost()
{
    // The count lets a Resume that is still waiting notice a new loss during its handshake;
    // m_bAway is already true then and could not show it.
    ++m_nLosses;
    m_bAway = true;
}

bool CScriptConsole::Resume()
{
    if (m_state != State::Open)
        return false;
    // A return while the last one's handshake waits (nested in its loop) runs after it.
    if (m_bResuming) {
        m_bResumeAgain = true;
        return false;
    }
    m_bResuming = true;
    bool bResumed = false;
    do {
        // Cleared before the handshake, so that a return noted during it survives to the loop's
        // condition.
        m_bResumeAgain = false;
        const int nLosses = m_nLosses;
        const CHandshakeResult result =
            Handshake([this, nLosses] { return m_state != State::Open || m_nLosses != nLosses; });
        bResumed = false;
        // The continue goes to the loop's condition: another round runs only if a return was noted
        // meanwhile, otherwise m_bAway stays set until the next Resume.
        if (m_state != State::Open || m_nLosses != nLosses)
            continue; // lost again: the next return resumes
        if (result.nErrorId) {
            m_log.WriteInfo(LoadText(result.nErrorId) + " " + result.strDetail);
            EndWithError(result.nErrorId);
            break;
        }
        m_bAway = false;
        ++m_nReturns;
        bResumed = true;
    } while (m_bResumeAgain && m_state == State::Open);
    m_bResuming = false;
    return bResumed;
}

void CScriptConsole::Close()
{
    // A device that is away has no console to leave.
    if (m_state == State::Open && !m_bAway) {
        std::string strReply;
        m_link.SendAndWait(Protocol::ExitCommand(), strReply);
        // The state may have changed during the wait, and an end set then is kept. If not, Failed
        // without an error or text reads as "the console was closed".
        if (m_state == State::Open)
            m_state = State::Failed;
    }
    m_screen.m_grid.Destroy();
}

void CScriptConsole::OnDeviceCommand(const std::string &strLine, std::string &strReply)
{
    m_nLastLineMs = m_clock.NowMs();
    m_screen.OnDeviceCommand(strLine, strReply);
}

void CScriptConsole::EndWithError(int nStringId)
{
    // The first end wins; a later error does not replace its state or reason.
    if (m_state != State::Open)
        return;
    m_state = State::Failed;
    m_nErrorId = nStringId;
}

void CScriptConsole::Fail(const std::string &strReason)
{
    if (m_state != State::Open)
        return;
    m_state = State::Failed;
    m_strFailure = strReason;
}

void CScriptConsole::EndConsole()
{
    if (m_state == State::Open)
        m_state = State::DeviceLeft;
}

bool CScriptConsole::QueueKeyReport(const std::string &strText)
{
    return m_link.EnqueueTx(strText, TX_KIND_AWAIT_REPLY, KEY_REPORT_TIMEOUT_MS, 0, nullptr) != 0;
}

IScriptTarget::State CScriptConsole::ConsoleState(std::string &strReason) const
{
    // While the console is open strReason is left untouched. For a failure, a message id goes
    // before Fail's text.
    if (m_state == State::DeviceLeft)
        strReason = "the device left the console";
    else if (m_state == State::Failed)
        strReason = m_nErrorId              ? LoadText(m_nErrorId)
                    : !m_strFailure.empty() ? m_strFailure
                                            : "the console was closed";
    return m_state;
}
