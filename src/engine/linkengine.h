#pragma once
// The PC side of the device link: a ring of five requests sent one at a time, each
// waiting for its reply line or its time-out; the blocking SendAndWait on top of it;
// and the receive side that splits the port's bytes into lines and tells reply lines
// (which complete the request in flight) from device lines (answered at once).
//
// Everything runs on the user-interface thread. Re-entrancy comes only from
// SendAndWait, whose nested loop (ILinkHost::PumpOneMessage) delivers OnSerialRx and
// OnReplyTimer while it waits.

#include "engine/commlog.h"
#include "engine/consolelink.h"
#include "engine/linkhost.h"
#include "link/seriallink.h"

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>

// Completes an entry of kind 2 or 3: bTimedOut is 0 for a reply line (strReply is
// that line) and 1 for a time-out (strReply is then an earlier reply and means
// nothing). The result matters only for a reply: 0 leaves the entries behind unsent.
using TxCallback = int (*)(void *pContext, std::string strReply, int bTimedOut, int nArg);

enum : int
{
    TX_KIND_SEND_ONLY = 0,   // removed once sent
    TX_KIND_AWAIT_REPLY = 1, // waits for a reply or its time-out
    TX_KIND_CALLBACK = 2,    // as 1, and the callback completes it
    TX_KIND_MODE_SWITCH = 3, // as 2; lines without the confirmation are discarded meanwhile
};

// Why the link engine ended the console with a link error.
enum : int
{
    LINK_FAULT_NONE = 0,
    LINK_FAULT_PORT = 1,      // a write or read found the port no longer open (its error says why)
    LINK_FAULT_NO_ANSWER = 2, // more than MAX_REPLY_TIMEOUTS replies in a row timed out
};

struct TxEntry
{
    std::string strText; // exactly the bytes for the wire
    int nKind = TX_KIND_SEND_ONLY;
    TxCallback pfnCallback = nullptr;
    void *pCallbackContext = nullptr;
    int nCallbackArg = 0;
    int nTimeoutMs = 0;
};

class CLinkEngine
{
public:
    static constexpr int TX_SLOTS = 5; // holds at most four entries
    static constexpr int SEND_AND_WAIT_TIMEOUT_MS = 1000;
    static constexpr int MAX_REPLY_TIMEOUTS = 5; // the next one in a row stalls the queue
    // An incomplete line is cut here; the rest of it up to its LF is dropped.
    static constexpr size_t RX_LINE_CAP = 64 * 1024;
    static constexpr size_t RX_BYTES_PER_TURN = 16384; // then other events get a turn

    CLinkEngine(ISerialLink &port, CCommLog &log, ILinkHost &host);
    CLinkEngine(const CLinkEngine &) = delete;
    CLinkEngine &operator=(const CLinkEngine &) = delete;

    // Transmit queue. EnqueueTx returns 1 when queued, 0 when the queue is full (or
    // the kind is not 0..3); into an empty queue the text is sent before it returns.
    int EnqueueTx(const std::string &strText, int nKind, int nTimeoutMs, int nCallbackArg,
                  TxCallback pfnCallback, void *pCallbackContext = nullptr);
    void RunTxQueue();
    // Writes and logs now, outside the queue order; always 1. Inside a dispatch turn the
    // bytes join the turn's one write to the port, made before the turn ends.
    int Transmit(const std::string &strText);
    // Tells the open console to end with IDS_COMM_ERRORS, and ends a SendAndWait
    // that is waiting, with failure. The first fault since ResetLink is kept.
    void ReportLinkError(int nFault = LINK_FAULT_PORT);
    void ResetTxQueue();
    // For a new console run: receive side and queue emptied. Does not stop the timer.
    void ResetLink();
    // The TIMER_REPLY tick.
    void OnReplyTimer();

    // Queues the text (kind 3 for the lone mode-switch byte, else 2; 1000 ms) and
    // pumps messages until it is completed. 1 with strReply set for a reply line
    // beginning 'A' or 'N'; 0 otherwise (strReply untouched). Only one may wait at a
    // time: a SendAndWait started while another waits fails at once.
    int SendAndWait(std::string strText, std::string &strReply);
    static int OnWaitReply(void *pContext, std::string strReply, int bTimedOut, int nArg);

    // The port announced a line end: reads until the port holds nothing more and
    // dispatches every complete line. The replies and log lines of each read leave in one
    // write each (to the port, to the log file) before the next read.
    void OnSerialRx();
    // Takes one line out of m_strRxBuffer; 1 when a line was taken, 0 when none is complete.
    int DispatchLine();

    bool IsTxQueueEmpty() const { return m_nTxHead == m_nTxTail; }
    bool IsTxQueueFull() const { return NextSlot(m_nTxTail) == m_nTxHead; }
    bool IsWaiting() const { return m_bWaiting; }
    bool WaitAnswered() const { return m_bWaiting && m_wait.m_bDone; }

    // SendAndWait's hand-over from OnWaitReply.
    struct CWaitState
    {
        std::string m_strReply;
        int m_bDone = 0;
        int m_bTimedOut = 0; // also set when the link failed
    };
    // What the last SendAndWait left behind, to say how it failed.
    const CWaitState &LastWait() const { return m_wait; }

    // The console device lines go to; null while none is open.
    void SetConsole(IConsoleLink *pConsole) { m_pConsole = pConsole; }
    // Asked first when the port fails: true when the loss is being handled (the program
    // waits for the device to return), so the console is not ended.
    void SetPortLostHandler(std::function<bool()> fnPortLost) { m_fnPortLost = std::move(fnPortLost); }
    // Replies timed out in a row; a new console run starts the count again.
    int ReplyTimeouts() const { return m_nReplyTimeouts; }
    void SetReplyTimeouts(int nCount) { m_nReplyTimeouts = nCount; }
    // The first link error since ResetLink.
    int LinkFault() const { return m_nLinkFault; }
    // Received bytes not yet dispatched (an unfinished line, while no turn runs).
    const std::string &RxBuffer() const { return m_strRxBuffer; }
    const std::string &LastReply() const { return m_strLastReply; }
    const std::string &LastCommand() const { return m_strLastCommand; }
    // The ring's positions and its oldest entry (meaningful only when not empty).
    int TxHead() const { return m_nTxHead; }
    int TxTail() const { return m_nTxTail; }
    const TxEntry &HeadEntry() const { return m_txQueue[m_nTxHead]; }

private:
    static int NextSlot(int nSlot) { return nSlot + 1 == TX_SLOTS ? 0 : nSlot + 1; }
    void AppendRx(const std::string &strBytes);
    void HandleReplyLine(const std::string &strLine);
    void HandleDeviceLine(const std::string &strLine);
    void DispatchRead();
    // The gathered replies to the port and the gathered log lines to the file.
    void FlushGathered();

    ISerialLink &m_port;
    CCommLog &m_log;
    ILinkHost &m_host;

    IConsoleLink *m_pConsole = nullptr;
    std::function<bool()> m_fnPortLost;
    int m_nReplyTimeouts = 0;
    int m_nLinkFault = LINK_FAULT_NONE; // the first link error since ResetLink
    std::string m_strRxBuffer;
    std::string m_strLastReply;
    std::string m_strLastCommand;

    std::array<TxEntry, TX_SLOTS> m_txQueue;
    int m_nTxHead = 0;
    int m_nTxTail = 0;
    CWaitState m_wait;

    bool m_bGathering = false;   // inside a dispatch turn: Transmit gathers
    std::string m_strTxGathered; // replies of the turn, not yet written
    size_t m_nRxPos = 0;         // m_strRxBuffer before this is dispatched already
    // No line end lies before this in the unfinished line, so a long line is searched once
    // as it grows rather than from its start at every read.
    size_t m_nRxScanFrom = 0;

    bool m_bWaiting = false;
    int m_nWaitSerial = 0; // ties a completion to the SendAndWait that queued it

    size_t m_nRxTailLen = 0;       // bytes after the buffer's last LF
    bool m_bRxDropping = false;    // inside an overlong line, past the cap
    size_t m_nRxDropped = 0;       // bytes dropped from the line now being cut
    size_t m_nRxDroppedLogged = 0; // of a line that has ended, logged at its dispatch
};

// The console of one run, attached to the engine for as long as this lives: the engine
// hands device lines to it, and however the run ends (a return, an early exit) the engine
// is left with no console pointer.
class CConsoleAttachment
{
public:
    CConsoleAttachment(CLinkEngine &engine, IConsoleLink &console) : m_engine(engine)
    {
        m_engine.SetConsole(&console);
    }
    ~CConsoleAttachment() { m_engine.SetConsole(nullptr); }
    CConsoleAttachment(const CConsoleAttachment &) = delete;
    CConsoleAttachment &operator=(const CConsoleAttachment &) = delete;

private:
    CLinkEngine &m_engine;
};
