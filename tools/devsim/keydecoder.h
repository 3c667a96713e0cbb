#pragma once
// Turns the stream of boot-keyboard reports into key presses: a usage counts when it
// appears in a report, not again while it stays in the reports that follow.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

inline constexpr uint8_t USAGE_RETURN = 0x28;
inline constexpr uint8_t USAGE_ESCAPE = 0x29;
inline constexpr uint8_t USAGE_RIGHT = 0x4F;
inline constexpr uint8_t USAGE_LEFT = 0x50;
inline constexpr uint8_t USAGE_DOWN = 0x51;
inline constexpr uint8_t USAGE_UP = 0x52;
inline constexpr uint8_t USAGE_KEYPAD_ENTER = 0x58;

// "QZK" + 16 upper-case hex digits, nothing more: 1 and the eight bytes, else 0.
int ParseKeyboardReport(std::string_view strLine, uint8_t report[8]);

class CKeyDecoder
{
public:
    // The usages of this report that the previous one did not hold, in slot order.
    // A roll-over report (usages 0x01..0x03) says nothing about the keys and is skipped.
    std::vector<uint8_t> Feed(const uint8_t report[8]);
    void Reset() { m_arrDown.fill(0); }

private:
    std::array<uint8_t, 6> m_arrDown{};
};
