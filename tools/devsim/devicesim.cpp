/*
 * Plays the device end of a serial link: it answers the PC's lines and, during a console run,
 * sends the menu as screen commands. Run is a poll loop that cuts input into lines, lets them
 * change the state, then drops overdue commands, sends queued ones and writes the output. m_queue
 * holds commands not yet sent, m_inFlight what awaits a reply, m_strOut bytes the tty has not
 * taken. The link must be opened before Start. Statistics, line logs and the error text are shared
 * with other threads under m_mutex.
 */
#include "devicesim.h"

#include "engine/protocol.h"
#include "platform/retry.h"

#include <cerrno>
#include <cstdio>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr size_t LINE_LIMIT = 65536; // longer PC lines are cut; nothing valid comes close
constexpr int PAUSE_MS = 100;        // retry interval while the pty has no PC side
constexpr int FINAL_FLUSH_MS = 500;
constexpr int FLIP_GRACE_MS = 30;

} // namespace

// The eventfd must be non-blocking, because Run empties it by reading until a read fails. A
// non-zero seed makes the garbage draws repeatable; 0 takes a fresh seed from random_device.
CDeviceSim::CDeviceSim(const CDeviceOptions &options)
    : m_options(options), m_fdWake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      m_model(options.m_nRows, options.m_nCols),
      m_rng(options.m_nSeed != 0 ? options.m_nSeed : std::random_device{}())
{
}

CDeviceSim::~CDeviceSim()
{
    Stop();
}

std::string CDeviceSim::ErrorText() const
{
    std::lock_guard lock(m_mutex);
    return m_strError;
}

int CDeviceSim::OpenPty()
{
    std::string strError;
    if (!::OpenPty(m_fdLink, m_fdSlave, m_strSlavePath, strError)) {
        std::lock_guard lock(m_mutex);
        m_strError = strError;
        return 0;
    }
    m_bPty = true;
    return 1;
}

int CDeviceSim::OpenDevice()
{
    std::string strError;
    if (!OpenTty(m_options.m_strDevice, m_options.m_lineSettings, m_fdLink, strError)) {
        std::lock_guard lock(m_mutex);
        m_strError = strError;
        return 0;
    }
    m_bPty = false;
    m_strSlavePath = m_options.m_strDevice;
    return 1;
}

int CDeviceSim::Start()
{
    // A finished thread stays joinable until Stop joins it, so Start goes on returning 0 until
    // then.
    if (m_thread.joinable() || !m_fdLink.IsOpen())
        return 0;
    m_bRunning = true; // so a caller polling IsRunning never sees the thread "ended" early
    m_thread = std::thread([this] { Run(); });
    return 1;
}

void CDeviceSim::Stop()
{
    RequestStop();
    if (m_thread.joinable())
        m_thread.join();
}

void CDeviceSim::RequestStop()
{
    // Only write(): this runs in signal handlers.
    uint64_t nOne = 1;
    // The eventfd stays readable until Run reads it, so a request made before the loop reaches
    // poll is not lost.
    RetryOnEintr([&] { return ::write(m_fdWake.Get(), &nOne, sizeof nOne); });
}

CDeviceStats CDeviceSim::Stats() const
{
    std::lock_guard lock(m_mutex);
    return m_stats;
}

std::vector<std::string> CDeviceSim::ReceivedLines() const
{
    std::lock_guard lock(m_mutex);
    return {m_dqReceived.begin(), m_dqReceived.end()};
}

std::vector<std::string> CDeviceSim::SentLines() const
{
    std::lock_guard lock(m_mutex);
    return {m_dqSent.begin(), m_dqSent.end()};
}

int CDeviceSim::Run()
{
    m_bRunning = true;
    m_bQuit = false;
    while (!m_bQuit && m_fdLink.IsOpen()) {
        int nTimeout = -1;
        if (!m_inFlight.empty()) {
            auto deadline =
                m_inFlight.front().m_sent + std::chrono::milliseconds(m_options.m_nReplyTimeoutMs);
            // Rounding up matters: with 0.4 ms left, a timeout of 0 would make poll return at
            // once, over and over, until the deadline has passed.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            nTimeout = static_cast<int>(std::max<long>(0, left));
        }
        pollfd fds[2] = {{m_fdWake.Get(), POLLIN, 0}, {m_fdLink.Get(), 0, 0}};
        nfds_t nFds = 1;
        // While paused, the link is left out of poll, since a hang-up is reported even with no
        // events asked for and the loop would spin. Clearing the flag makes the next turn try the
        // link again.
        if (m_bPaused) {
            nTimeout = nTimeout < 0 ? PAUSE_MS : std::min(nTimeout, PAUSE_MS);
            m_bPaused = false;
        } else {
            // POLLOUT is asked for only when output waits; a writable link would otherwise wake
            // the loop all the time.
            fds[1].events = static_cast<short>((m_bStalled ? 0 : POLLIN) | (m_strOut.empty() ? 0 : POLLOUT));
            nFds = 2;
        }
        int nReady = ::poll(fds, nFds, nTimeout);
        if (nReady < 0) {
            if (errno == EINTR)
                continue;
            std::lock_guard lock(m_mutex);
            m_strError = "poll failed: " + ErrnoText(errno);
            m_bLinkFailed = true;
            break;
        }
        if (fds[0].revents & POLLIN) {
            uint64_t nCount;
            while (::read(m_fdWake.Get(), &nCount, sizeof nCount) > 0) {
            }
            break;
        }
        if (nFds == 2) {
            // Reading comes before the hang-up test because both bits can be set while data is
            // still buffered. ReadLink finds the end itself after the last byte.
            if (fds[1].revents & POLLIN)
                ReadLink();
            else if (fds[1].revents & (POLLHUP | POLLERR))
                OnLinkGone(EIO);
        }
        if (m_bQuit)
            break;
        // The order counts: a command given up in CheckTimeouts makes room for the next one in
        // Pump, and FlushOut then writes it in the same turn.
        CheckTimeouts();
        Pump();
        FlushOut();
        m_nIdleAfterLines = m_queue.empty() && m_strOut.empty() ? m_nLinesIn : -1;
    }
    if (m_fdLink.IsOpen())
        FinalFlush();
    bool bFailed = m_bLinkFailed;
    m_bRunning = false;
    return bFailed ? 1 : 0;
}

void CDeviceSim::ReadLink()
{
    char buf[4096];
    for (bool bFirst = true;; bFirst = false) {
        const ssize_t n = RetryOnEintr([&] { return ::read(m_fdLink.Get(), buf, sizeof buf); });
        if (n > 0) {
            Feed(buf, static_cast<size_t>(n));
            // HangUp may have closed m_fdLink inside Feed, so there must be no further read.
            if (m_bQuit || m_bStalled)
                return;
            continue;
        }
        // A raw tty with VMIN 0 reads 0 when drained; only right after POLLIN is it an end.
        if ((n < 0 && errno == EAGAIN) || (n == 0 && !bFirst))
            return;
        OnLinkGone(n == 0 ? EIO : errno);
        return;
    }
}

void CDeviceSim::OnLinkGone(int nErr)
{
    if (m_bPty) {
        // A pty master reads EIO while no slave is open: the PC is not there yet.
        m_bPaused = true;
        return;
    }
    std::lock_guard lock(m_mutex);
    m_strError = m_strSlavePath + ": " + ErrnoText(nErr);
    m_bLinkFailed = true;
    m_bQuit = true;
}

// CR, LF and CR LF each end one line. The CR ends it, and m_bSkipLf swallows an LF right after it,
// so "\r\n\r\n" gives two lines, not four. Both m_bSkipLf and the partial line in m_strIn carry
// over between reads.
void CDeviceSim::Feed(const char *pData, size_t nSize)
{
    for (size_t i = 0; i < nSize && !m_bQuit && !m_bStalled; ++i) {
        char ch = pData[i];
        bool bSkipLf = m_bSkipLf;
        m_bSkipLf = false;
        // The mode switch is a single byte that needs no line end, and it counts only at the start
        // of a line.
        if (ch == Protocol::MODE_SWITCH && m_strIn.empty()) {
            OnModeSwitch();
        } else if (ch == '\r' || ch == '\n') {
            if (ch == '\n' && bSkipLf)
                continue;
            m_bSkipLf = ch == '\r';
            std::string strLine;
            strLine.swap(m_strIn);
            OnLine(strLine);
        } else if (m_strIn.size() < LINE_LIMIT) {
            m_strIn += ch;
        }
    }
}

void CDeviceSim::Count(bool bReceived, const std::string &strLine)
{
    std::lock_guard lock(m_mutex);
    std::deque<std::string> &dq = bReceived ? m_dqReceived : m_dqSent;
    dq.push_back(strLine);
    if (dq.size() > LINES_KEPT)
        dq.pop_front();
    if (bReceived) {
        ++m_stats.m_nLinesReceived;
        ++m_nLinesIn;
    } else
        ++m_stats.m_nLinesSent;
}

void CDeviceSim::OnModeSwitch()
{
    Count(true, std::string(1, Protocol::MODE_SWITCH));
    {
        std::lock_guard lock(m_mutex);
        ++m_stats.m_nRequests;
    }
    m_nExitsSeen = 0;
    if (!m_options.m_bMute && !m_options.m_bIgnoreSwitch)
        SendLine(std::string(Protocol::MODE_SWITCH_CONFIRMATION));
    if (m_options.m_nHangupAfter > 0 && m_nLinesIn >= m_options.m_nHangupAfter)
        HangUp();
}

void CDeviceSim::OnLine(const std::string &strLine)
{
    Count(true, strLine);
    if (!m_options.m_bMute)
        AnswerLine(strLine);
    // The count includes mode switches. The answer to the N-th line is already in m_strOut and
    // HangUp tries to flush it, but screen commands still in m_queue are lost.
    if (m_options.m_nHangupAfter > 0 && m_nLinesIn >= m_options.m_nHangupAfter)
        HangUp();
}

void CDeviceSim::AnswerLine(const std::string &strLine)
{
    uint8_t report[8];
    if (!strLine.empty() && Protocol::IsReplyLetter(strLine[0])) {
        OnReply(strLine[0]);
    } else {
        {
            std::lock_guard lock(m_mutex);
            ++m_stats.m_nRequests;
        }
        const std::string strPrefix(Protocol::PREFIX);
        if (strLine == strPrefix + Protocol::CMD_EXIT) {
            // With N = 3 the first two exits get no answer and leave the run going; from the third
            // on they are answered, until a mode switch restarts the count.
            if (++m_nExitsSeen >= m_options.m_nAnswerExitAfter) {
                SendLine(std::string(1, Protocol::REPLY_ACCEPTED));
                if (m_bActive)
                    EndRun();
            }
        } else if (strLine == strPrefix + "RM" || strLine == strPrefix + "RT") {
            // Index 3 is the letter after 'R' only as long as PREFIX has two characters.
            StartRun(strLine[3] == 'T' ? Protocol::CONSOLE_MODE_TEST : Protocol::CONSOLE_MODE_MENU);
        } else if (ParseKeyboardReport(strLine, report)) {
            {
                std::lock_guard lock(m_mutex);
                ++m_stats.m_nKeyReports;
            }
            SendLine(std::string(1, Protocol::REPLY_ACCEPTED));
            if (m_bActive && !m_bEnding)
                OnReport(report);
        } else {
            SendLine(std::string(1, Protocol::REPLY_UNKNOWN));
        }
    }
}

// Replies don't name the command they answer, so each one settles the oldest entry in flight. The
// letter is only counted: a refused command is not sent again.
void CDeviceSim::OnReply(char chLetter)
{
    bool bExit = false;
    {
        std::lock_guard lock(m_mutex);
        ++(chLetter == Protocol::REPLY_ACCEPTED  ? m_stats.m_nRepliesA
           : chLetter == Protocol::REPLY_REFUSED ? m_stats.m_nRepliesN
                                                 : m_stats.m_nRepliesU);
        if (m_inFlight.empty()) {
            ++m_stats.m_nStrayReplies;
            return;
        }
        const CInFlight &entry = m_inFlight.front();
        if (entry.m_bCommand) {
            auto us =
                std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - entry.m_sent).count();
            m_stats.m_vecRoundTripUs.push_back(static_cast<long>(us));
        }
        bExit = entry.m_bExit;
        m_inFlight.pop_front();
    }
    if (bExit)
        EndRun();
}

void CDeviceSim::StartRun(int nMode)
{
    char szSize[32];
    // The precision in %.*s is needed because a string_view need not end in a zero. With 16 rows
    // and 40 columns the answer ends in "R1640"; the limit of 99 in the options keeps each number
    // at two digits.
    std::snprintf(szSize, sizeof szSize, "%c%.*sR%02d%02d", Protocol::REPLY_ACCEPTED,
                  static_cast<int>(Protocol::PREFIX.size()), Protocol::PREFIX.data(), m_options.m_nRows,
                  m_options.m_nCols);
    // This goes straight into m_strOut while the screen waits in m_queue for Pump, so the PC gets
    // the size before the first screen command.
    SendLine(m_options.m_bSizeText ? m_options.m_strSizeText : std::string(szSize));
    {
        std::lock_guard lock(m_mutex);
        ++m_stats.m_nConsoleRuns;
    }
    m_queue.clear();
    m_inFlight.clear();
    m_bEnding = false;
    m_bActive = true;
    m_decoder.Reset();
    m_model.Start(nMode);
    Publish();
    if (m_options.m_bStall) {
        m_bStalled = true; // a hung device: from here on it neither reads nor sends
        return;
    }
    m_writer = CScreenWriter();
    Queue(m_writer.Full(m_model.Render()));
}

// Keys after an exit in the same report are dropped, but changes made before it are still queued,
// ahead of the exit command. Several changes cost one Render.
void CDeviceSim::OnReport(const uint8_t report[8])
{
    bool bChanged = false;
    bool bExit = false;
    for (uint8_t nUsage : m_decoder.Feed(report)) {
        int nResult = m_model.OnKey(nUsage);
        if (nResult == KEY_EXIT) {
            bExit = true;
            break;
        }
        bChanged = bChanged || nResult == KEY_CHANGED;
    }
    if (bChanged)
        Queue(m_writer.Update(m_model.Render()));
    if (bExit) {
        m_queue.push_back({ExitScreenCommand(), true, false});
        // The run stays active until the exit command is answered or times out; meanwhile further
        // keys are acknowledged but have no effect.
        m_bEnding = true;
    }
    Publish();
}

// Reached from an exit sent by the PC, from the reply to our own exit command and from its
// timeout. With m_inFlight cleared, replies still on their way count as stray.
void CDeviceSim::EndRun()
{
    m_bActive = false;
    m_bEnding = false;
    m_queue.clear();
    m_inFlight.clear();
    if (m_options.m_bOnce)
        m_bQuit = true;
}

void CDeviceSim::Publish()
{
    m_nMenu = m_model.Menu();
    m_nSelected = m_model.Selected();
}

void CDeviceSim::Queue(const std::vector<std::string> &vecLines)
{
    for (const std::string &strLine : vecLines)
        m_queue.push_back({strLine, false, false});
}

void CDeviceSim::Pump()
{
    // Without --burst one entry at most is in flight, so each command waits for the reply to the
    // one before, or for its timeout.
    while (!m_queue.empty() && !m_bStalled && (m_options.m_bBurst || m_inFlight.empty())) {
        COutLine &line = m_queue.front();
        // Garbage leaves the command at the front of the queue, and the loop comes back to it. The
        // mark limits each command to one draw; without it a rate of 1 would send garbage for
        // ever.
        if (!line.m_bGarbageDrawn && m_options.m_dGarbageRate > 0) {
            line.m_bGarbageDrawn = true;
            if (std::uniform_real_distribution<double>(0, 1)(m_rng) < m_options.m_dGarbageRate) {
                // The PC answers this too ("U"); wait for that like for a command.
                SendLine(GarbageLine());
                m_inFlight.push_back({Clock::now(), false, false});
                std::lock_guard lock(m_mutex);
                ++m_stats.m_nGarbageSent;
                continue;
            }
        }
        SendLine(line.m_strText);
        m_inFlight.push_back({Clock::now(), true, line.m_bExit});
        m_queue.pop_front();
        std::lock_guard lock(m_mutex);
        ++m_stats.m_nCommandsSent;
    }
}

void CDeviceSim::CheckTimeouts()
{
    auto now = Clock::now();
    auto timeout = std::chrono::milliseconds(m_options.m_nReplyTimeoutMs);
    // Entries are in order of sending, so checking the front is enough. A reply that comes after
    // its entry was dropped is stray, or settles the next entry if one has been sent by then.
    while (!m_inFlight.empty() && now - m_inFlight.front().m_sent >= timeout) {
        bool bExit = m_inFlight.front().m_bExit;
        m_inFlight.pop_front();
        {
            std::lock_guard lock(m_mutex);
            ++m_stats.m_nMisses;
        }
        if (bExit)
            EndRun();
    }
}

std::string CDeviceSim::GarbageLine()
{
    // Never a reply letter first (the PC would take it for an answer) and never a
    // prefix with a command letter: every one of these is a line the PC does not know.
    static const char *const SHORT[] = {"QZ", "Q", "QZq", "qzs", "#boot 2.14.0", "~ watchdog 17 ~", "?"};
    static const char CHARS[] = "abcdefghijklmnopqrstuvwxyz0123456789 #~-+=*.:;";
    auto pick = [this](size_t nCount) { return std::uniform_int_distribution<size_t>(0, nCount - 1)(m_rng); };
    std::string str;
    switch (pick(4)) {
    case 0:
        return SHORT[pick(std::size(SHORT))];
    case 1:
    case 2: {
        // Lengths are 80..399 or 1001..3000 with equal chance. The -1 below keeps the closing zero
        // of CHARS out of the draw.
        size_t nLen = pick(2) == 0 ? 80 + pick(320) : 1001 + pick(2000);
        str = "#";
        while (str.size() < nLen)
            str += CHARS[pick(sizeof CHARS - 1)];
        return str;
    }
    default: {
        size_t nLen = 1 + pick(40);
        for (size_t i = 0; i < nLen; ++i)
            str += pick(3) == 0 ? CHARS[pick(sizeof CHARS - 1)] : '\0';
        // nLen is at least 1, so this byte exists, and the line has a zero byte whatever was
        // drawn.
        str[0] = '\0';
        return str;
    }
    }
}

void CDeviceSim::SendLine(const std::string &strText)
{
    m_strOut += strText;
    m_strOut += m_options.m_bLfOnly ? "\n" : "\r\n";
    Count(false, strText);
}

void CDeviceSim::FlushOut()
{
    while (!m_strOut.empty() && m_fdLink.IsOpen()) {
        const ssize_t n =
            RetryOnEintr([&] { return ::write(m_fdLink.Get(), m_strOut.data(), m_strOut.size()); });
        if (n > 0) {
            // The tty may take only part of the buffer; the rest stays for the next POLLOUT.
            m_strOut.erase(0, static_cast<size_t>(n));
        } else {
            if (n < 0 && errno != EAGAIN)
                OnLinkGone(errno);
            return;
        }
    }
}

void CDeviceSim::FinalFlush()
{
    // The last answer (e.g. the "A" to an exit that ended --once) must still go out,
    // and reach the PC: closing the master discards what the slave has not read yet.
    // Bytes pass the terminal's flip buffer before the slave counts them as unread,
    // hence the short grace before the count means anything.
    auto deadline = Clock::now() + std::chrono::milliseconds(FINAL_FLUSH_MS);
    bool bGraceDone = false;
    // The deadline keeps a PC that has stopped reading from holding up this loop.
    while (m_fdLink.IsOpen() && !m_bLinkFailed && Clock::now() < deadline) {
        FlushOut();
        int nUnread = 0;
        if (m_strOut.empty()) {
            if (!m_fdSlave.IsOpen())
                break;
            // TIOCINQ gives the bytes waiting unread on the slave; at 0 the PC has taken
            // everything.
            if (bGraceDone && (::ioctl(m_fdSlave.Get(), TIOCINQ, &nUnread) != 0 || nUnread == 0))
                break;
            if (!bGraceDone) {
                bGraceDone = true;
                ::poll(nullptr, 0, FLIP_GRACE_MS);
                continue;
            }
        }
        pollfd fd{m_fdLink.Get(), POLLOUT, 0};
        ::poll(&fd, 1, 10);
    }
    // An empty m_strOut only means that the kernel has the bytes; tcdrain waits until the port has
    // sent them.
    if (!m_bPty && m_fdLink.IsOpen())
        ::tcdrain(m_fdLink.Get());
}

// Run skips FinalFlush once the link is closed, so this flush is the last chance for pending
// answers. m_bLinkFailed is not set here, so a planned hang-up by itself makes Run return 0.
void CDeviceSim::HangUp()
{
    FlushOut();
    // Closing every descriptor of the master side is what the PC's slave sees as hang-up.
    m_fdLink.Reset();
    m_fdSlave.Reset();
    m_bActive = false;
    m_bHungUp = true;
    m_bQuit = true;
}
