#include "engine/linkengine.h"

#include "engine/protocol.h"
#include "engine/stringtable.h"
#include "platform/dcb.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace {

// Reply and command texts end at the first CR or LF, so bytes after a stray CR are not used.
// One pass over the line: find_first_of searches its set once for every byte.
std::string TextOfLine(const std::string &strLine)
{
    const auto itEnd =
        std::find_if(strLine.begin(), strLine.end(), [](char ch) { return ch == '\r' || ch == '\n'; });
    return std::string(strLine.begin(), itEnd);
}

} // namespace

CLinkEngine::CLinkEngine(ISerialLink &port, CCommLog &log, ILinkHost &host)
    : m_port(port), m_log(log), m_host(host)
{
    // Keyboard reports are 21 bytes: with room reserved, queueing them never allocates.
    for (TxEntry &entry : m_txQueue)
        entry.strText.reserve(32);
    ResetTxQueue();
}

int CLinkEngine::EnqueueTx(const std::string &strText, int nKind, int nTimeoutMs, int nCallbackArg,
                           TxCallback pfnCallback, void *pCallbackContext)
{
    if (nKind < TX_KIND_SEND_ONLY || nKind > TX_KIND_MODE_SWITCH)
        return 0;
    const int nNext = NextSlot(m_nTxTail);
    if (nNext == m_nTxHead) {
        // The text is an argument, never a format: it may hold '%'.
        m_log.WriteLog(m_log.TimeStamp() + "Tx Cancelled: " + strText, m_log.LogAddInfos());
        return 0;
    }
    TxEntry &entry = m_txQueue[m_nTxTail];
    entry.strText.assign(strText);
    entry.nKind = nKind;
    entry.nTimeoutMs = nTimeoutMs;
    entry.nCallbackArg = nCallbackArg;
    entry.pfnCallback = pfnCallback;
    entry.pCallbackContext = pCallbackContext;
    const bool bWasEmpty = IsTxQueueEmpty();
    m_nTxTail = nNext;
    if (bWasEmpty)
        RunTxQueue();
    return 1;
}

void CLinkEngine::RunTxQueue()
{
    while (!IsTxQueueEmpty()) {
        const TxEntry &head = m_txQueue[m_nTxHead];
        Transmit(head.strText);
        if (head.nKind != TX_KIND_SEND_ONLY) {
            m_host.SetReplyTimer(head.nTimeoutMs);
            return;
        }
        m_nTxHead = NextSlot(m_nTxHead);
    }
}

int CLinkEngine::Transmit(const std::string &strText)
{
    if (m_bGathering) {
        m_strTxGathered += strText;
    } else {
        m_port.WriteText(strText);
        // A closed or failed port still gets the text logged as sent: the link error
        // ends the console, and the queue goes on by its time-outs.
        if (m_port.GetState() != PORT_OPEN)
            ReportLinkError();
    }
    m_log.WriteStamped("Tx:", strText, {}, 1);
    return 1;
}

void CLinkEngine::FlushGathered()
{
    if (!m_strTxGathered.empty()) {
        m_port.WriteText(m_strTxGathered);
        m_strTxGathered.clear();
        if (m_port.GetState() != PORT_OPEN)
            ReportLinkError();
    }
    m_log.FlushBatch();
}

void CLinkEngine::ReportLinkError(int nFault)
{
    if (m_nLinkFault == LINK_FAULT_NONE)
        m_nLinkFault = nFault;
    const bool bHandled = nFault == LINK_FAULT_PORT && m_fnPortLost && m_fnPortLost();
    if (m_pConsole && !bHandled)
        m_pConsole->EndWithError(IDS_COMM_ERRORS);
    // The request may never be answered now; the waiting caller must not hang.
    if (m_bWaiting && !m_wait.m_bDone) {
        m_wait.m_bDone = 1;
        m_wait.m_bTimedOut = 1;
    }
}

void CLinkEngine::ResetTxQueue()
{
    for (TxEntry &entry : m_txQueue)
        entry.strText.clear();
    m_nTxHead = 0;
    m_nTxTail = 0;
}

void CLinkEngine::ResetLink()
{
    m_strRxBuffer.clear();
    m_nRxPos = 0;
    m_nRxScanFrom = 0;
    m_strLastReply.clear();
    m_strLastCommand.clear();
    m_nRxTailLen = 0;
    m_bRxDropping = false;
    m_nRxDropped = 0;
    m_nRxDroppedLogged = 0;
    m_nLinkFault = LINK_FAULT_NONE;
    ResetTxQueue();
}

void CLinkEngine::OnReplyTimer()
{
    m_host.KillReplyTimer();
    if (++m_nReplyTimeouts > MAX_REPLY_TIMEOUTS) {
        // The device has stopped answering: stall with the entry at the head until a
        // reply line or the next console run.
        ReportLinkError(LINK_FAULT_NO_ANSWER);
        return;
    }
    m_log.WriteLog(m_log.TimeStamp() + "RA Timeout!\r\n", m_log.LogAddInfos());
    if (IsTxQueueEmpty())
        return;
    const TxEntry &head = m_txQueue[m_nTxHead];
    if ((head.nKind == TX_KIND_CALLBACK || head.nKind == TX_KIND_MODE_SWITCH) && head.pfnCallback)
        head.pfnCallback(head.pCallbackContext, m_strLastReply, 1, head.nCallbackArg);
    m_nTxHead = NextSlot(m_nTxHead);
    RunTxQueue();
}

int CLinkEngine::SendAndWait(std::string strText, std::string &strReply)
{
    if (m_bWaiting)
        return 0;
    m_wait.m_bDone = 0;
    m_wait.m_bTimedOut = 0;
    m_wait.m_strReply.clear();
    m_bWaiting = true;
    const int nSerial = ++m_nWaitSerial;
    const bool bModeSwitch = strText.size() == 1 && strText[0] == Protocol::MODE_SWITCH;
    if (!EnqueueTx(strText, bModeSwitch ? TX_KIND_MODE_SWITCH : TX_KIND_CALLBACK, SEND_AND_WAIT_TIMEOUT_MS,
                   nSerial, &CLinkEngine::OnWaitReply, this)) {
        m_bWaiting = false;
        return 0;
    }
    // Asked for from inside a dispatch turn: what the turn gathered leaves now, and
    // nothing is gathered while we wait.
    const bool bWasGathering = std::exchange(m_bGathering, false);
    FlushGathered();
    const int nBatch = m_log.SuspendBatch();
    while (!m_wait.m_bDone)
        m_host.PumpOneMessage();
    m_log.ResumeBatch(nBatch);
    m_bGathering = bWasGathering;
    m_bWaiting = false;
    if (m_wait.m_bTimedOut)
        return 0;
    const std::string &str = m_wait.m_strReply;
    if (str.empty() || (str[0] != Protocol::REPLY_ACCEPTED && str[0] != Protocol::REPLY_REFUSED))
        return 0;
    strReply = str;
    return 1;
}

int CLinkEngine::OnWaitReply(void *pContext, std::string strReply, int bTimedOut, int nArg)
{
    CLinkEngine &engine = *static_cast<CLinkEngine *>(pContext);
    // A request whose wait already ended (link error) may complete later; it must
    // not complete the next caller's wait.
    if (!engine.m_bWaiting || engine.m_wait.m_bDone || nArg != engine.m_nWaitSerial)
        return 1;
    engine.m_wait.m_strReply = std::move(strReply);
    engine.m_wait.m_bTimedOut = bTimedOut;
    engine.m_wait.m_bDone = 1;
    return 1;
}

void CLinkEngine::OnSerialRx()
{
    // Read until the port holds nothing more, dispatching as we go, so no complete
    // line waits for the device's next line end. A burst is taken in turns, so the
    // window's other events are served in between.
    for (size_t nTaken = 0;;) {
        if (nTaken >= RX_BYTES_PER_TURN) {
            m_host.PostSerialRx();
            return;
        }
        const std::string strRead = m_port.ReadAvailable();
        nTaken += strRead.size();
        AppendRx(strRead);
        const bool bPortOpen = m_port.GetState() == PORT_OPEN;
        if (!bPortOpen)
            ReportLinkError();
        DispatchRead();
        if (WaitAnswered()) {
            // The caller of SendAndWait acts on its answer first (the console builds its
            // grid from the size answer); the lines behind it are taken right after.
            m_host.PostSerialRx();
            return;
        }
        if (strRead.empty() || !bPortOpen)
            return;
    }
}

void CLinkEngine::DispatchRead()
{
    // One write to the port for the replies of the read and one to the log file for its
    // lines, both before the next read: nothing gathered outlives the turn.
    const bool bWasGathering = std::exchange(m_bGathering, true);
    {
        CLogBatch batch(m_log);
        while (!WaitAnswered() && DispatchLine()) {
        }
    }
    m_bGathering = bWasGathering;
    FlushGathered();
}

void CLinkEngine::AppendRx(const std::string &strBytes)
{
    std::string_view rest(strBytes);
    while (!rest.empty()) {
        const size_t nLf = rest.find(Protocol::LINE_END_DEVICE);
        const size_t nUpToLf = nLf == std::string_view::npos ? rest.size() : nLf;
        if (m_bRxDropping) {
            m_nRxDropped += nUpToLf;
        } else {
            const size_t nRoom = RX_LINE_CAP - m_nRxTailLen;
            const size_t nKeep = nUpToLf < nRoom ? nUpToLf : nRoom;
            m_strRxBuffer.append(rest.substr(0, nKeep));
            m_nRxTailLen += nKeep;
            if (nKeep < nUpToLf) {
                m_bRxDropping = true;
                m_nRxDropped = nUpToLf - nKeep;
            }
        }
        if (nLf == std::string_view::npos)
            return;
        m_strRxBuffer.push_back(Protocol::LINE_END_DEVICE);
        m_nRxTailLen = 0;
        if (m_bRxDropping) {
            m_bRxDropping = false;
            m_nRxDroppedLogged = m_nRxDropped;
            m_nRxDropped = 0;
        }
        rest.remove_prefix(nLf + 1);
    }
}

int CLinkEngine::DispatchLine()
{
    const size_t nLf = m_strRxBuffer.find(Protocol::LINE_END_DEVICE, std::max(m_nRxPos, m_nRxScanFrom));
    if (nLf == std::string::npos) {
        // The dispatched lines leave the buffer together, not one erase per line.
        m_strRxBuffer.erase(0, m_nRxPos);
        m_nRxPos = 0;
        m_nRxScanFrom = m_strRxBuffer.size();
        return 0;
    }
    const std::string strLine = m_strRxBuffer.substr(m_nRxPos, nLf + 1 - m_nRxPos);
    m_nRxPos = nLf + 1;

    // Lines are dispatched as soon as the read that ended them, so the cut line is
    // the first one taken after its LF arrived.
    if (m_nRxDroppedLogged) {
        m_log.WriteLog(m_log.TimeStamp() + "RC dropped: " + std::to_string(m_nRxDroppedLogged) +
                           " bytes of an overlong line\r\n",
                       m_log.LogAddInfos());
        m_nRxDroppedLogged = 0;
    }

    if (!IsTxQueueEmpty() && m_txQueue[m_nTxHead].nKind == TX_KIND_MODE_SWITCH &&
        strLine.find(Protocol::MODE_SWITCH_CONFIRMATION) == std::string::npos)
        return 1;

    if (Protocol::IsReplyLetter(strLine[0]))
        HandleReplyLine(strLine);
    else
        HandleDeviceLine(strLine);
    return 1;
}

void CLinkEngine::HandleReplyLine(const std::string &strLine)
{
    m_nReplyTimeouts = 0;
    m_strLastReply = TextOfLine(strLine);
    int nGoOn = 1;
    bool bUnexpected = IsTxQueueEmpty();
    if (!bUnexpected) {
        const TxEntry &head = m_txQueue[m_nTxHead];
        switch (head.nKind) {
        case TX_KIND_SEND_ONLY:
            bUnexpected = true;
            break;
        case TX_KIND_AWAIT_REPLY:
            m_host.KillReplyTimer();
            break;
        default:
            m_host.KillReplyTimer();
            if (head.pfnCallback)
                nGoOn = head.pfnCallback(head.pCallbackContext, m_strLastReply, 0, head.nCallbackArg);
            break;
        }
        m_nTxHead = NextSlot(m_nTxHead);
    }
    if (bUnexpected)
        m_log.WriteStamped("RA unerwartet:", m_strLastReply, "\r\n", m_log.LogAddInfos());
    else
        m_log.WriteStamped("RA:", m_strLastReply, "\r\n", 1);
    if (nGoOn)
        RunTxQueue();
}

void CLinkEngine::HandleDeviceLine(const std::string &strLine)
{
    m_strLastCommand = TextOfLine(strLine);
    m_log.WriteStamped("RC:", m_strLastCommand, "\r\n", 1);
    std::string strReply(1, Protocol::REPLY_UNKNOWN);
    if (m_pConsole)
        m_pConsole->OnDeviceCommand(m_strLastCommand, strReply);
    strReply += Protocol::LINE_END_PC;
    Transmit(strReply);
}
