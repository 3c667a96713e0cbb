// The receive side under arbitrary input: bytes arrive in arbitrary reads and
// notifications, go through the link engine's line splitting and dispatch, and reach a
// live console screen. Checked after every notification:
//   - every device line got exactly one reply written, a single letter A, N or U;
//   - the log holds every line, in order, as the reference splitter below cuts them;
//   - the receive buffer stays bounded;
//   - the grid model and view never hold a 0 character or the "keep" colour.
//
// Input: rows, columns, then control bytes. A control byte c is a read of (c & 0x7F) % 80
// bytes taken from the input after it; a read of none ends the notification, and so does
// bit 7 after its read. 0xFF followed by n is a run of n % 8 + 1 reads of 128 * 79 bytes of
// filler, to get past the line cap.

#include "fuzzcheck.h"

#include "console/devicescreen.h"
#include "engine/clock.h"
#include "engine/commlog.h"
#include "engine/consolelink.h"
#include "engine/linkengine.h"
#include "engine/linkhost.h"
#include "engine/protocol.h"
#include "link/seriallink.h"
#include "link/serialport.h"
#include "platform/dcb.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr size_t READ_MAX = 79;
// A filler read: as many bytes as 128 reads of READ_MAX, within what the port reads at once.
constexpr size_t FILLER_READ = 128 * READ_MAX;

class CScriptedLink : public ISerialLink
{
public:
    int WriteText(const std::string &strText) override
    {
        m_writes.push_back(strText);
        return 1;
    }
    std::string ReadText() override { return TakeRead(READ_MAX); }
    // As the port does, in pieces as large as it holds: a filler run costs a few reads.
    std::string ReadAvailable() override { return TakeRead(CSerialPort::READ_AVAILABLE_MAX); }
    int GetState() const override { return PORT_OPEN; }

    // The same bytes nRepeat times in a row: a filler run is one entry.
    struct CRead
    {
        std::string str;
        int nRepeat = 1;
    };
    std::deque<CRead> m_reads; // an empty read ends a notification
    std::vector<std::string> m_writes;

private:
    std::string TakeRead(size_t nMax)
    {
        if (m_reads.empty())
            return {};
        CRead &read = m_reads.front();
        FUZZ_CHECK(read.str.size() <= nMax);
        if (read.nRepeat > 1) {
            --read.nRepeat;
            return read.str;
        }
        std::string str = std::move(read.str);
        m_reads.pop_front();
        return str;
    }
};

class CIdleHost : public ILinkHost
{
public:
    void SetReplyTimer(int) override { ++m_nTimerStarts; }
    void KillReplyTimer() override {}
    // Nothing here ever waits: the queue stays empty.
    void PumpOneMessage() override { std::abort(); }
    void PostSerialRx() override { ++m_nPosts; }
    int m_nTimerStarts = 0;
    int m_nPosts = 0;
};

class CScreenHost : public IScreenHost
{
public:
    std::string GetCaption() const override { return m_strCaption; }
    void SetCaption(const std::string &strBytes) override { m_strCaption = strBytes; }
    void EndConsole() override {}
    std::string m_strCaption;
};

class CScreenConsole : public IConsoleLink
{
public:
    explicit CScreenConsole(CDeviceScreen &screen) : m_screen(screen) {}
    void OnDeviceCommand(const std::string &strLine, std::string &strReply) override
    {
        m_screen.OnDeviceCommand(strLine, strReply);
    }
    void EndWithError(int) override { std::abort(); } // the port never fails here

private:
    CDeviceScreen &m_screen;
};

// What the log must show for the lines complete so far, built independently of the engine.
class CReferenceSplitter
{
public:
    // Cut at line ends with one search per line, not a test per byte: a filler run is some
    // 80 KB, and a loop over its bytes cost most of each input's time.
    void Feed(const std::string &strBytes)
    {
        std::string_view rest(strBytes);
        while (!rest.empty()) {
            const size_t nEnd = rest.find(Protocol::LINE_END_DEVICE);
            const std::string_view part = rest.substr(0, nEnd);
            const size_t nTaken = std::min(part.size(), CLinkEngine::RX_LINE_CAP - m_strLine.size());
            m_strLine.append(part.substr(0, nTaken));
            m_nDropped += part.size() - nTaken;
            if (nEnd == std::string_view::npos)
                return;
            rest.remove_prefix(nEnd + 1);
            EndLine();
        }
    }

    std::vector<std::string> m_expected; // log entries without stamp and CR LF; "Tx:" any reply
    size_t m_nDeviceLines = 0;

private:
    void EndLine()
    {
        if (m_nDropped)
            m_expected.push_back("RC dropped: " + std::to_string(m_nDropped) + " bytes of an overlong line");
        const std::string strText = m_strLine.substr(0, m_strLine.find('\r'));
        if (!m_strLine.empty() && Protocol::IsReplyLetter(m_strLine[0])) {
            m_expected.push_back("RA unerwartet:" + strText);
        } else {
            m_expected.push_back("RC:" + strText);
            m_expected.push_back("Tx:");
            ++m_nDeviceLines;
        }
        m_strLine.clear();
        m_nDropped = 0;
    }

    std::string m_strLine;
    size_t m_nDropped = 0;
};

void CheckGrid(const CCharGrid &grid)
{
    for (unsigned r = 0; r < grid.m_nRows; ++r) {
        for (unsigned c = 0; c < grid.m_nCols; ++c) {
            for (const CharCell &cell : {grid.Cell(r, c), grid.ViewCell(r, c)}) {
                FUZZ_CHECK(cell.ch != 0);
                FUZZ_CHECK(cell.crText != CELL_COLOR_KEEP);
                FUZZ_CHECK(cell.crBack != CELL_COLOR_KEEP);
            }
        }
    }
}

// The replies in one write to the port (the replies of one read go out together): each a
// reply letter and CR LF; -1 when the write holds anything else.
long CountReplies(const std::string &str)
{
    if (str.size() % 3 != 0)
        return -1;
    for (size_t i = 0; i < str.size(); i += 3) {
        if (!Protocol::IsReplyLetter(str[i]) || str.compare(i + 1, 2, Protocol::LINE_END_PC) != 0)
            return -1;
    }
    return static_cast<long>(str.size() / 3);
}

size_t CountAllReplies(const std::vector<std::string> &writes)
{
    size_t n = 0;
    for (const std::string &str : writes) {
        const long nReplies = CountReplies(str);
        FUZZ_CHECK(nReplies > 0);
        n += static_cast<size_t>(nReplies);
    }
    return n;
}

// Compares the screen log's entries, taken since the last call, with the reference.
void CheckLog(CCommLog &log, const CReferenceSplitter &ref, size_t &nEntry)
{
    std::string_view rest(log.ScreenLog());
    while (!rest.empty()) {
        const size_t nEnd = rest.find("\r\n");
        FUZZ_CHECK(nEnd != std::string_view::npos);
        std::string_view entry = rest.substr(0, nEnd);
        rest.remove_prefix(nEnd + 2);
        FUZZ_CHECK(entry.substr(0, 4) == "0000");
        entry.remove_prefix(4);
        FUZZ_CHECK(nEntry < ref.m_expected.size());
        const std::string &strWant = ref.m_expected[nEntry++];
        if (strWant == "Tx:") {
            // The reply's own CR LF ended the entry: one letter remains.
            FUZZ_CHECK(entry.size() == 4 && entry.substr(0, 3) == "Tx:" && Protocol::IsReplyLetter(entry[3]));
        } else {
            FUZZ_CHECK(entry == strWant);
        }
    }
    FUZZ_CHECK(nEntry == ref.m_expected.size());
    log.TakeScreenLog();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t nSize)
{
    if (nSize < 2)
        return 0;
    const unsigned nRows = 1 + pData[0] % 99;
    const unsigned nCols = 1 + pData[1] % 99;
    size_t nAt = 2;

    CManualClock clock;
    CCommLog log(clock);
    log.SetLogOnScreen(1);
    log.SetLogAddInfos(1);
    CScriptedLink port;
    CIdleHost host;
    CLinkEngine engine(port, log, host);
    CScreenHost screenHost;
    CDeviceScreen screen(18, screenHost);
    FUZZ_CHECK(screen.m_grid.Create(nullptr, nRows, nCols) == 1);
    CScreenConsole console(screen);
    engine.SetConsole(&console);

    CReferenceSplitter ref;
    size_t nEntry = 0;
    size_t nNotifications = 0;
    while (nAt < nSize) {
        // One notification's reads.
        while (nAt < nSize) {
            const uint8_t c = pData[nAt++];
            if (c == 0xFF && nAt < nSize) {
                port.m_reads.push_back({std::string(FILLER_READ, 'x'), pData[nAt] % 8 + 1});
                ++nAt;
                continue;
            }
            size_t nLen = (c & 0x7F) % (READ_MAX + 1);
            if (nLen > nSize - nAt)
                nLen = nSize - nAt;
            if (nLen == 0)
                break;
            port.m_reads.push_back({std::string(reinterpret_cast<const char *>(pData + nAt), nLen)});
            nAt += nLen;
            if (c & 0x80)
                break;
        }
        for (const CScriptedLink::CRead &read : port.m_reads) {
            for (int i = 0; i < read.nRepeat; ++i)
                ref.Feed(read.str);
        }
        port.m_reads.push_back({}); // the port holds nothing more
        engine.OnSerialRx();
        // A long burst is taken in turns: the window delivers the notifications asked for.
        for (int nTurn = 0; host.m_nPosts > nTurn; ++nTurn)
            engine.OnSerialRx();
        host.m_nPosts = 0;
        FUZZ_CHECK(port.m_reads.empty());

        FUZZ_CHECK(engine.RxBuffer().size() <= CLinkEngine::RX_LINE_CAP + READ_MAX + 1);
        // Every complete line has been taken out: at most the unfinished one is left.
        FUZZ_CHECK(engine.RxBuffer().find(Protocol::LINE_END_DEVICE) == std::string::npos);
        // Every device line is answered, once.
        FUZZ_CHECK(CountAllReplies(port.m_writes) == ref.m_nDeviceLines);
        CheckLog(log, ref, nEntry);
        if (++nNotifications % 16 == 0)
            CheckGrid(screen.m_grid);
    }
    FUZZ_CHECK(engine.IsTxQueueEmpty());
    FUZZ_CHECK(host.m_nTimerStarts == 0 && host.m_nPosts == 0);
    CheckGrid(screen.m_grid);
    return 0;
}
