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
    CHandshakeResult result = RunOpeningHandshake(m_link, nMode, [this] { return m_state != State::Open; });
    if (result.bEnded || result.nErrorId)
        return result;
    m_screen.m_grid.Create(nullptr, static_cast<unsigned>(result.nRows), static_cast<unsigned>(result.nCols));
    m_screen.InitColors(DEFAULT_BACK);
    m_screen.ResetAreas();
    return result;
}

void CScriptConsole::Close()
{
    if (m_state == State::Open) {
        std::string strReply;
        m_link.SendAndWait(Protocol::ExitCommand(), strReply);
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
    if (m_state != State::Open)
        return;
    m_state = State::Failed;
    m_nErrorId = nStringId;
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
    if (m_state == State::DeviceLeft)
        strReason = "the device left the console";
    else if (m_state == State::Failed)
        strReason = m_nErrorId ? LoadText(m_nErrorId) : "the console was closed";
    return m_state;
}
