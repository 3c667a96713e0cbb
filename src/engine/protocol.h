#pragma once
// The device link protocol: framing, the PC's messages and the fields of device
// lines. One place for each constant; the queue, the dispatch, the console and the
// key encoder all build and read messages through these.

#include <cstdint>
#include <string>
#include <string_view>

namespace Protocol {

inline constexpr std::string_view PREFIX = "QZ";        // begins requests and screen commands
inline constexpr std::string_view LINE_END_PC = "\r\n"; // ends every PC line
inline constexpr char LINE_END_DEVICE = '\n';           // the receiver splits at LF
inline constexpr char MODE_SWITCH = static_cast<char>(0xA5);
inline constexpr std::string_view MODE_SWITCH_CONFIRMATION = "ALLCMDEXTSWITCHED";

inline constexpr char REPLY_ACCEPTED = 'A';
inline constexpr char REPLY_REFUSED = 'N';
inline constexpr char REPLY_UNKNOWN = 'U';

// Screen command letters (the byte after the prefix).
inline constexpr char CMD_SELECT = 'A';
inline constexpr char CMD_SECOND = 'B';
inline constexpr char CMD_CLEAR = 'C';
inline constexpr char CMD_SHOW = 'S';
inline constexpr char CMD_TEXT = 'T';
inline constexpr char CMD_WINDOW = 'W';
inline constexpr char CMD_EXIT = 'X';

inline constexpr int ROW_TITLE = 99;
inline constexpr int ROW_STATUS = 98;

constexpr int CONSOLE_MODE_MENU = 0;
constexpr int CONSOLE_MODE_TEST = 1;

inline bool IsReplyLetter(char ch)
{
    return ch == REPLY_ACCEPTED || ch == REPLY_REFUSED || ch == REPLY_UNKNOWN;
}

// The single byte 0xA5, sent without a line end.
std::string ModeSwitch();
// "QZX" CR LF.
std::string ExitCommand();
// "QZRM" CR LF (menu mode) or "QZRT" CR LF (test mode).
std::string ConsoleRequest(int nMode);
// "QZK" + 16 upper-case hex digits of the 8 report bytes + CR LF (21 bytes).
std::string KeyboardReport(const uint8_t report[8]);
// One reply letter + CR LF.
std::string ReplyLine(char chLetter);
// "AQZR": what a size answer begins with.
std::string SizeAnswerPrefix();

// A decimal field of nCount digits at nStart; -1 when the text is too short or a
// byte is not '0'..'9'.
int ParseNumberField(std::string_view str, size_t nStart, size_t nCount);

// The size answer: "AQZR" at position 0, then rows and columns as two-digit fields,
// both valid and non-zero. Bytes after the eighth are ignored.
bool ParseSizeAnswer(std::string_view strReply, int &nRows, int &nCols);

} // namespace Protocol
