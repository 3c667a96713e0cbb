#pragma once
// What the device sent and received, for --stats and for tests.

#include <string>
#include <vector>

struct CDeviceStats
{
    long m_nLinesSent = 0;     // every line, screen commands, answers and garbage alike
    long m_nLinesReceived = 0; // every PC line; the mode switch counts as one
    long m_nCommandsSent = 0;  // screen commands
    long m_nGarbageSent = 0;
    long m_nRequests = 0; // PC lines that are not replies
    long m_nKeyReports = 0;
    long m_nRepliesA = 0; // the PC's replies to screen commands and garbage, by letter
    long m_nRepliesN = 0;
    long m_nRepliesU = 0;
    long m_nStrayReplies = 0;           // a reply while nothing was waiting for one
    long m_nMisses = 0;                 // lines left unanswered past the reply time-out
    long m_nConsoleRuns = 0;            // console requests answered
    std::vector<long> m_vecRoundTripUs; // screen command to its reply, in microseconds
};

// Several lines of text, ending in a line end.
std::string FormatStats(const CDeviceStats &stats);
