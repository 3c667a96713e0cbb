/*
 * Builds the PC's outgoing messages as byte strings and reads the fixed-width number fields of the
 * device's size answer. SizeAnswerPrefix gives the text that ParseSizeAnswer compares with, and
 * ParseNumberField then takes the digits behind it. Nothing here keeps state, so the calls need no
 * order.
 */
#include "engine/protocol.h"

#include <cstdio>

namespace Protocol {

std::string ModeSwitch()
{
    return std::string(1, MODE_SWITCH);
}

std::string ExitCommand()
{
    return std::string(PREFIX) + "X" + std::string(LINE_END_PC);
}

std::string ConsoleRequest(int nMode)
{
    // Any mode other than CONSOLE_MODE_TEST asks for the menu.
    return std::string(PREFIX) + (nMode == CONSOLE_MODE_TEST ? "RT" : "RM") + std::string(LINE_END_PC);
}

std::string KeyboardReport(const uint8_t report[8])
{
    std::string str = std::string(PREFIX) + "K";
    char hex[3];
    for (int i = 0; i < 8; ++i) {
        // Two digits and the terminator fill hex exactly; 0x0A gives "0A".
        std::snprintf(hex, sizeof hex, "%.2X", static_cast<unsigned>(report[i]));
        str += hex;
    }
    return str + std::string(LINE_END_PC);
}

std::string ReplyLine(char chLetter)
{
    return std::string(1, chLetter) + std::string(LINE_END_PC);
}

std::string SizeAnswerPrefix()
{
    return std::string(1, REPLY_ACCEPTED) + std::string(PREFIX) + "R";
}

int ParseNumberField(std::string_view str, size_t nStart, size_t nCount)
{
    // Nine digits at most fit the result; the protocol's fields have two.
    if (nCount > 9 || str.size() < nStart + nCount)
        return -1;
    int nValue = 0;
    for (size_t i = nStart; i < nStart + nCount; ++i) {
        const unsigned char ch = static_cast<unsigned char>(str[i]);
        if (ch < '0' || ch > '9')
            return -1;
        nValue = nValue * 10 + (ch - '0');
    }
    return nValue;
}

bool ParseSizeAnswer(std::string_view strReply, int &nRows, int &nCols)
{
    // substr clips a short reply, which then compares unequal instead of throwing.
    if (strReply.substr(0, 4) != SizeAnswerPrefix())
        return false;
    const int nR = ParseNumberField(strReply, 4, 2);
    const int nC = ParseNumberField(strReply, 6, 2);
    // Catches both -1 and zero; "AQZR2580" passes with 25 rows and 80 columns. The caller's values
    // change only when both fields are good.
    if (nR <= 0 || nC <= 0)
        return false;
    nRows = nR;
    nCols = nC;
    return true;
}

} // namespace Protocol
