/*
 * Acts as the PC's end of a serial link to the device simulator. Bytes from the descriptor gather
 * in one buffer, from which ReadLine cuts lines; the handshake, the screen reading and the
 * answering loop are built on it. Write counts lines on their way out and ReadLine counts lines
 * taken in, and AnswerUntilIdle compares both counts with the simulator's own to tell when an
 * exchange is over. A descriptor must be opened or adopted before any traffic.
 */
#include "pcside_fixture.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

bool CPcSide::Open(const std::string &strPath)
{
    Close();
    m_nFd = ::open(strPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_nFd < 0)
        return false;
    // Raw mode keeps the terminal layer from echoing the device's lines or translating their CR
    // and LF.
    termios tio{};
    if (::tcgetattr(m_nFd, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(m_nFd, TCSANOW, &tio);
    }
    return true;
}

void CPcSide::Adopt(int nFd)
{
    Close();
    m_nFd = nFd;
    ::fcntl(m_nFd, F_SETFL, ::fcntl(m_nFd, F_GETFL) | O_NONBLOCK);
}

void CPcSide::Close()
{
    if (m_nFd >= 0)
        ::close(m_nFd);
    m_nFd = -1;
    m_strBuffer.clear();
}

bool CPcSide::Write(std::string_view strBytes)
{
    // Counts lines as the device does: "\xA5QZX\r\n" makes two, one for the switch byte at a line
    // start and one for the CR, while the LF right after it adds none. The flags are members, so a
    // CR and its LF may come in separate calls.
    for (char ch : strBytes) {
        const bool bAfterCr = m_bAfterCr;
        m_bAfterCr = ch == '\r';
        if ((ch == '\xA5' && m_bLineStart) || ch == '\r' || (ch == '\n' && !bAfterCr))
            ++m_nLinesWritten;
        m_bLineStart = ch == '\r' || ch == '\n' || (ch == '\xA5' && m_bLineStart);
    }
    while (!strBytes.empty()) {
        ssize_t n = ::write(m_nFd, strBytes.data(), strBytes.size());
        if (n > 0) {
            strBytes.remove_prefix(static_cast<size_t>(n));
        } else if (n < 0 && errno == EAGAIN) {
            pollfd fd{m_nFd, POLLOUT, 0};
            if (::poll(&fd, 1, 1000) <= 0)
                return false;
        } else if (!(n < 0 && errno == EINTR)) {
            return false;
        }
    }
    return true;
}

std::optional<std::string> CPcSide::ReadLine(int nTimeoutMs)
{
    // One deadline covers the whole line, so bytes that trickle in do not extend the wait.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
    while (true) {
        size_t nLf = m_strBuffer.find('\n');
        if (nLf != std::string::npos) {
            std::string strLine = m_strBuffer.substr(0, nLf);
            m_strBuffer.erase(0, nLf + 1);
            if (!strLine.empty() && strLine.back() == '\r')
                strLine.pop_back();
            ++m_nLinesRead;
            return strLine;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        pollfd fd{m_nFd, POLLIN, 0};
        // A hang-up with nothing left to read wakes poll without POLLIN and ends the wait here.
        if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0 || !(fd.revents & POLLIN))
            return std::nullopt;
        char buf[4096];
        ssize_t n = ::read(m_nFd, buf, sizeof buf);
        if (n > 0)
            m_strBuffer.append(buf, static_cast<size_t>(n));
        else if (!(n < 0 && (errno == EAGAIN || errno == EINTR)))
            return std::nullopt;
    }
}

std::vector<std::string> CPcSide::ReadScreen(char chReply, int nTimeoutMs)
{
    std::vector<std::string> vecLines;
    while (true) {
        std::optional<std::string> line = ReadLine(nTimeoutMs);
        if (!line)
            return {};
        vecLines.push_back(*line);
        if (chReply != 0)
            WriteLine(std::string(1, chReply));
        if (*line == "QZS")
            return vecLines;
    }
}

std::string CPcSide::Handshake(std::string_view strRequest)
{
    Write("\xA5");
    if (ReadLine() != "ALLCMDEXTSWITCHED")
        return {};
    WriteLine("QZX");
    if (ReadLine() != "A")
        return {};
    WriteLine(strRequest);
    return ReadLine().value_or(std::string());
}

bool CPcSide::Quiet(int nMs)
{
    if (!m_strBuffer.empty())
        return false;
    pollfd fd{m_nFd, POLLIN, 0};
    return ::poll(&fd, 1, nMs) == 0;
}

std::vector<std::string> CPcSide::AnswerUntilIdle(const CDeviceSim &sim)
{
    std::vector<std::string> vecLines;
    for (;;) {
        // Idle first, then the count: once idle after our lines, the device sends no more.
        bool bIdle = false;
        if (!WaitUntil([&] {
                bIdle = sim.IsIdleAfter(m_nLinesWritten);
                return sim.Stats().m_nLinesSent > m_nLinesRead || bIdle;
            }))
            return vecLines;
        // Idle with lines still unread is not the end: the loop goes on to fetch them.
        if (bIdle && sim.Stats().m_nLinesSent == m_nLinesRead)
            return vecLines;
        std::optional<std::string> line = ReadLine();
        if (!line)
            return vecLines;
        vecLines.push_back(*line);
        // An answer raises m_nLinesWritten, so the next round waits until the device has taken
        // that line too.
        if (line->starts_with("QZ") && *line != "QZX")
            WriteLine("A");
    }
}

std::unique_ptr<CDeviceSim> StartDevice(const CDeviceOptions &options, CPcSide &pc)
{
    auto pSim = std::make_unique<CDeviceSim>(options);
    // The order matters: the slave path exists only after OpenPty, and the PC's side is open
    // before the device starts to run.
    if (!pSim->OpenPty() || !pc.Open(pSim->SlavePath()) || !pSim->Start())
        return nullptr;
    return pSim;
}
