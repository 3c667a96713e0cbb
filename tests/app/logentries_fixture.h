#pragma once
// A communication log read back as entries, for comparing what the program logged with
// what the device sent and got.

#include <algorithm>
#include <string>
#include <vector>

// One log entry without its stamp and line end.
struct CLogEntry
{
    std::string strTag; // "Tx:", "RC:", "RA:" or the start of an information line
    std::string strText;
};

std::vector<CLogEntry> ParseLog(const std::string &strLog);

template <typename T> bool IsPrefix(const std::vector<T> &prefix, const std::vector<T> &all)
{
    return prefix.size() <= all.size() && std::equal(prefix.begin(), prefix.end(), all.begin());
}
