#include "engine/commlog.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <utility>

namespace {

constexpr size_t STAMP_DIGITS = 4;

// "%.4d" of the clock modulo 10000 into pszStamp, without a format parser per line.
std::string_view FormatStamp(long nNowMs, char (&szStamp)[16])
{
    const long nValue = nNowMs % 10000;
    if (nValue < 0) {
        const int n = std::snprintf(szStamp, sizeof szStamp, "%.4d", static_cast<int>(nValue));
        return std::string_view(szStamp, n > 0 ? static_cast<size_t>(n) : 0);
    }
    long nRest = nValue;
    for (size_t i = STAMP_DIGITS; i-- > 0; nRest /= 10)
        szStamp[i] = static_cast<char>('0' + nRest % 10);
    return std::string_view(szStamp, STAMP_DIGITS);
}

} // namespace

CCommLog::CCommLog(const IClock &clock) : m_clock(clock) {}

CCommLog::~CCommLog() = default;

std::string CCommLog::TimeStamp()
{
    char szStamp[16];
    return std::string(FormatStamp(m_clock.NowMs(), szStamp));
}

void CCommLog::WriteLog(const std::string &strText, int bEnabled)
{
    if (bEnabled)
        WritePieces({strText});
}

void CCommLog::WriteStamped(std::string_view strHead, std::string_view strText, std::string_view strTail,
                            int bEnabled)
{
    char szStamp[16];
    const std::string_view strStamp = FormatStamp(m_clock.NowMs(), szStamp);
    if (bEnabled)
        WritePieces({strStamp, strHead, strText, strTail});
}

void CCommLog::WritePieces(std::initializer_list<std::string_view> pieces)
{
    if (!m_bFlushDue) {
        m_bFlushDue = true;
        if (m_onFlushDue)
            m_onFlushDue();
    }
    const auto appendTo = [&pieces](std::string &str) {
        for (const std::string_view piece : pieces)
            str.append(piece);
    };
    // m_strLogPath is set a moment before the file opens; lines of that moment reach
    // the screen only.
    if (!m_strLogPath.empty() && m_file.IsOpen()) {
        if (m_nBatchDepth > 0) {
            appendTo(m_strFileBatch);
        } else {
            m_strLine.clear();
            appendTo(m_strLine);
            if (!m_file.Write(m_strLine))
                GiveUpLogFile();
        }
    }
    if (m_bLogOnScreen)
        appendTo(m_strScreenLog);
}

void CCommLog::WriteInfo(const std::string &strText)
{
    if (!m_bLogAddInfos)
        return;
    std::string strLine = TimeStamp() + strText;
    std::replace_if(
        strLine.begin(), strLine.end(), [](char ch) { return ch == '\r' || ch == '\n'; }, ' ');
    WriteLog(strLine + "\r\n", 1);
}

void CCommLog::EndBatch()
{
    if (m_nBatchDepth > 0)
        --m_nBatchDepth;
    FlushBatch();
}

int CCommLog::SuspendBatch()
{
    FlushBatch();
    return std::exchange(m_nBatchDepth, 0);
}

void CCommLog::FlushBatch()
{
    if (m_strFileBatch.empty())
        return;
    const bool bWritten = m_file.IsOpen() && m_file.Write(m_strFileBatch);
    // Cleared, not freed: the next batch reuses the room.
    m_strFileBatch.clear();
    if (!bWritten && m_file.IsOpen())
        GiveUpLogFile();
}

void CCommLog::FlushScreenLog(ILogView &view)
{
    if (m_strScreenLog.empty())
        return;
    // The view is cut 4097 characters at a time once it holds 16384. One cut per flush
    // keeps up only with less than 8 K of new text per flush; faster traffic (short lines
    // at full speed, a burst) would make it grow without end and lay out megabytes at
    // once. So it is cut in the same steps as often as it takes to stay near its size,
    // and of a pending text longer than the view keeps only the tail is shown, from a
    // line start. The log file has every line.
    const size_t nMost = LOG_VIEW_LIMIT + LOG_VIEW_CUT;
    std::string_view pending = m_strScreenLog;
    if (pending.size() > nMost) {
        pending.remove_prefix(pending.size() - nMost);
        const size_t nLineEnd = pending.find('\n');
        if (nLineEnd != std::string_view::npos)
            pending.remove_prefix(nLineEnd + 1);
    }
    const int nLength = view.GetTextLength();
    int nCut = nLength >= LOG_VIEW_LIMIT ? LOG_VIEW_CUT : 0;
    while (nCut<nLength &&static_cast<size_t>(nLength - nCut) + pending.size()> nMost)
        nCut = std::min(nLength, nCut + LOG_VIEW_CUT);
    if (nCut)
        view.RemoveLeading(nCut);
    view.AppendAtEnd(pending.size() == m_strScreenLog.size() ? m_strScreenLog : std::string(pending));
    m_strScreenLog.clear();
}

void CCommLog::CheckLogFile()
{
    if (!m_strLogPath.empty() && m_file.IsOpen() && !m_file.IsStillThere())
        GiveUpLogFile();
}

void CCommLog::GiveUpLogFile()
{
    // Give up the file rather than lose lines unnoticed: close it as the user would and
    // say so once. What the view shows goes on.
    const std::string strPath = m_strLogPath;
    const std::string strReason = LogFileErrorText(m_file.GetError());
    CloseLogFile();
    if (m_pObserver)
        m_pObserver->OnLogFileFailed(strPath, strReason);
}

int CCommLog::OpenLogFile(const CFileIdentity *pAskedAbout)
{
    return m_file.Open(m_strLogPath, pAskedAbout);
}

void CCommLog::CloseLogFile()
{
    FlushBatch();
    m_file.Close();
    m_strLogPath.clear();
}
