/*
 * Splits a communication log into entries in one pass: four stamp characters are skipped, a known
 * tag is split off and the text runs to the line end, which is dropped.
 */
#include "logentries_fixture.h"

#include <string_view>

std::vector<CLogEntry> ParseLog(const std::string &strLog)
{
    std::vector<CLogEntry> entries;
    size_t nAt = 0;
    while (nAt + 4 <= strLog.size()) {
        nAt += 4; // stamp
        const std::string_view rest = std::string_view(strLog).substr(nAt);
        CLogEntry entry;
        // Without a known tag strTag stays empty and the whole line becomes strText.
        for (const char *pszTag : {"Tx:", "RC:", "RA:"})
            if (rest.starts_with(pszTag))
                entry.strTag = pszTag;
        size_t nEnd;
        if (entry.strTag == "Tx:" && rest.size() > 3 && rest[3] == '\xA5') {
            // Three characters of tag plus the A5 byte.
            nEnd = 4; // the mode switch goes without a line end
        } else {
            nEnd = rest.find("\r\n");
            nEnd = nEnd == std::string_view::npos ? rest.size() : nEnd + 2;
        }
        entry.strText = std::string(rest.substr(entry.strTag.size(), nEnd - entry.strTag.size()));
        if (entry.strText.ends_with("\r\n"))
            entry.strText.resize(entry.strText.size() - 2);
        entries.push_back(entry);
        nAt += nEnd;
    }
    return entries;
}
