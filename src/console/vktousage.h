#pragma once
// Virtual-key codes (the Windows numbering, which the key table and the key mapping
// share) and the HID Keyboard/Keypad usage (page 0x07) each of them reports.

#include <array>
#include <cstdint>

namespace Vk {

inline constexpr int BACK = 0x08;
inline constexpr int TAB = 0x09;
inline constexpr int CLEAR = 0x0C;
inline constexpr int RETURN = 0x0D;
inline constexpr int SHIFT = 0x10;
inline constexpr int CONTROL = 0x11;
inline constexpr int MENU = 0x12; // Alt
inline constexpr int PAUSE = 0x13;
inline constexpr int CAPITAL = 0x14;
inline constexpr int ESCAPE = 0x1B;
inline constexpr int SPACE = 0x20;
inline constexpr int PRIOR = 0x21;
inline constexpr int NEXT = 0x22;
inline constexpr int END = 0x23;
inline constexpr int HOME = 0x24;
inline constexpr int LEFT = 0x25;
inline constexpr int UP = 0x26;
inline constexpr int RIGHT = 0x27;
inline constexpr int DOWN = 0x28;
inline constexpr int SNAPSHOT = 0x2C;
inline constexpr int INSERT = 0x2D;
inline constexpr int DELETE_ = 0x2E;  // DELETE alone collides with a Windows macro
inline constexpr int DIGIT_0 = 0x30;  // '0'..'9' are their own codes
inline constexpr int LETTER_A = 0x41; // 'A'..'Z' likewise
inline constexpr int LWIN = 0x5B;
inline constexpr int RWIN = 0x5C;
inline constexpr int APPS = 0x5D;
inline constexpr int NUMPAD0 = 0x60; // NUMPAD1..9 follow
inline constexpr int MULTIPLY = 0x6A;
inline constexpr int ADD = 0x6B;
inline constexpr int SEPARATOR = 0x6C;
inline constexpr int SUBTRACT = 0x6D;
inline constexpr int DECIMAL = 0x6E;
inline constexpr int DIVIDE = 0x6F;
inline constexpr int F1 = 0x70; // F2..F24 follow
inline constexpr int NUMLOCK = 0x90;
inline constexpr int SCROLL = 0x91;
inline constexpr int LSHIFT = 0xA0;
inline constexpr int RSHIFT = 0xA1;
inline constexpr int LCONTROL = 0xA2;
inline constexpr int RCONTROL = 0xA3;
inline constexpr int LMENU = 0xA4;
inline constexpr int RMENU = 0xA5;
inline constexpr int OEM_1 = 0xBA;      // German: Ü
inline constexpr int OEM_PLUS = 0xBB;   // German: + * ~
inline constexpr int OEM_COMMA = 0xBC;  // , ;
inline constexpr int OEM_MINUS = 0xBD;  // German: - _
inline constexpr int OEM_PERIOD = 0xBE; // . :
inline constexpr int OEM_2 = 0xBF;      // German: # '
inline constexpr int OEM_3 = 0xC0;      // German: Ö
inline constexpr int OEM_4 = 0xDB;      // German: ß ? backslash
inline constexpr int OEM_5 = 0xDC;      // German: ^ °
inline constexpr int OEM_6 = 0xDD;      // German: ´ `
inline constexpr int OEM_7 = 0xDE;      // German: Ä
inline constexpr int OEM_102 = 0xE2;    // German: < > |

} // namespace Vk

// Usage of each virtual-key code, 0 for a key the device keyboard does not have.
// Punctuation follows the key's place on a German keyboard, not its legend.
extern const std::array<uint8_t, 256> g_vkToUsage;

inline constexpr uint8_t USAGE_FIRST_MODIFIER = 0xE0; // left control; bit n is 0xE0 + n
