/*
 * Turns the counters into the text for --stats: three fixed lines of counts, then one line on
 * round trips, which are sorted in a copy and converted from microseconds to milliseconds.
 */
#include "devicestats.h"

#include <algorithm>
#include <cstdio>

namespace {

// Nearest-rank percentile of a sorted list.
long Percentile(const std::vector<long> &vecSorted, int nPercent)
{
    // Adding 99 rounds the division up: 10 samples at 99 percent give (990 + 99) / 100 = 10, the
    // last one, and at 50 percent rank 5.
    size_t nRank = (vecSorted.size() * static_cast<size_t>(nPercent) + 99) / 100;
    // Ranks count from 1, indexes from 0. The list must not be empty; FormatStats returns early
    // when nothing was measured.
    return vecSorted[std::max<size_t>(nRank, 1) - 1];
}

} // namespace

std::string FormatStats(const CDeviceStats &stats)
{
    char sz[512];
    std::string str;
    std::snprintf(sz, sizeof sz,
                  "sent: %ld lines (%ld screen commands, %ld garbage)\n"
                  "received: %ld lines (%ld requests, %ld keyboard reports, %ld console runs)\n"
                  "replies: A %ld, N %ld, U %ld, stray %ld; misses %ld\n",
                  stats.m_nLinesSent, stats.m_nCommandsSent, stats.m_nGarbageSent, stats.m_nLinesReceived,
                  stats.m_nRequests, stats.m_nKeyReports, stats.m_nConsoleRuns, stats.m_nRepliesA,
                  stats.m_nRepliesN, stats.m_nRepliesU, stats.m_nStrayReplies, stats.m_nMisses);
    str = sz;
    if (stats.m_vecRoundTripUs.empty()) {
        str += "round trip: none measured\n";
        return str;
    }
    std::vector<long> vecSorted = stats.m_vecRoundTripUs;
    std::sort(vecSorted.begin(), vecSorted.end());
    std::snprintf(sz, sizeof sz, "round trip (%zu): min %.3f ms, median %.3f ms, 99th percentile %.3f ms\n",
                  vecSorted.size(), vecSorted.front() / 1000.0, Percentile(vecSorted, 50) / 1000.0,
                  Percentile(vecSorted, 99) / 1000.0);
    str += sz;
    return str;
}
