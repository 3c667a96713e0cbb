/*
 * Opens the console on the device: a mode switch, up to three exit commands, then the console
 * request, whose answer gives the grid's rows and columns. The result holds that size, the ended
 * flag, or an error id with a detail text. The failure texts are read from the link's last wait,
 * so each must be built before the next request is sent.
 */
#include "console/openinghandshake.h"

#include "engine/linkengine.h"
#include "engine/protocol.h"
#include "engine/stringtable.h"

#include <cstdio>

namespace {

// A reply for a message: printable bytes as they are, others as \xNN, cut after 40.
std::string QuotedReply(const std::string &strReply)
{
    std::string str = "\"";
    // The limit counts reply bytes, not output characters: a CR takes one of the 40 but prints as
    // the four characters \x0D.
    for (size_t i = 0; i < strReply.size() && i < 40; ++i) {
        const auto by = static_cast<unsigned char>(strReply[i]);
        if (by < 0x20 || by == 0x7F) {
            char szHex[8];
            std::snprintf(szHex, sizeof szHex, "\\x%02X", by);
            str += szHex;
        } else {
            str += static_cast<char>(by);
        }
    }
    return str + (strReply.size() > 40 ? "...\"" : "\"");
}

// How a request failed, from what the send-and-wait left behind.
std::string FailedRequestText(const CLinkEngine &link, const std::string &strWhat)
{
    // The order matters: a request that never completed is ruled out first, and only then does the
    // missing timeout flag mean that an unwelcome reply came.
    if (!link.LastWait().m_bDone)
        return strWhat + " could not be queued";
    if (!link.LastWait().m_bTimedOut)
        return strWhat + " was answered " + QuotedReply(link.LastWait().m_strReply);
    return "no answer to " + strWhat + " within 1 s";
}

std::string RequestName(const char *pszWhat, const std::string &strRequest)
{
    // Drops the line end so the command fits into a message; without one, find_first_of returns
    // npos and the whole text stays.
    return std::string(pszWhat) + " (" + strRequest.substr(0, strRequest.find_first_of("\r\n")) + ")";
}

} // namespace

CHandshakeResult RunOpeningHandshake(CLinkEngine &link, int nMode, const std::function<bool()> &isEnded)
{
    CHandshakeResult result;
    std::string strReply;

    // The switch's confirmation or one answered exit command shows that the device listens.
    const bool bConfirmed = link.SendAndWait(Protocol::ModeSwitch(), strReply) != 0;
    // Taken now because the exit commands below overwrite the last wait.
    const std::string strSwitchFailed = FailedRequestText(link, "the mode switch");

    bool bExitAnswered = false;
    // isEnded is asked before each try, so ending the console skips the tries that remain.
    for (int i = 0; i < 3 && !bExitAnswered && !isEnded(); ++i)
        bExitAnswered = link.SendAndWait(Protocol::ExitCommand(), strReply) != 0;
    if (isEnded()) {
        result.bEnded = true;
        return result;
    }
    // One sign of life is enough: after a confirmed switch, three unanswered exit commands do not
    // stop the opening.
    if (!bExitAnswered && !bConfirmed) {
        result.nErrorId = IDS_NO_CONNECTION;
        result.strDetail = strSwitchFailed + "; " +
                           FailedRequestText(link, RequestName("the exit command", Protocol::ExitCommand())) +
                           " (three times)";
        return result;
    }

    if (!link.SendAndWait(Protocol::ConsoleRequest(nMode), strReply)) {
        result.nErrorId = IDS_NO_CONNECTION;
        result.strDetail =
            FailedRequestText(link, RequestName("the console request", Protocol::ConsoleRequest(nMode)));
        return result;
    }
    if (isEnded()) {
        result.bEnded = true;
        return result;
    }

    if (!Protocol::ParseSizeAnswer(strReply, result.nRows, result.nCols)) {
        result.nErrorId = IDS_BAD_SIZE_ANSWER;
        result.strDetail = "the size answer " + QuotedReply(strReply) +
                           " is not \"AQZR\" with two-digit rows and columns above 0";
    }
    return result;
}
