/*
 * Fills the 256-entry lookup from virtual-key code to keyboard usage. The table is a constant
 * expression, so it is ready before any dynamic initialization runs.
 */
#include "console/vktousage.h"

namespace {

constexpr std::array<uint8_t, 256> BuildTable()
{
    // Zeroed first, so a code not assigned below, such as Vk::MENU or Vk::APPS, reads 0.
    std::array<uint8_t, 256> t{};
    // Both ends are included: 'C' in the letter range gives 0x04 + 0x43 - 0x41 = 0x06.
    auto range = [&t](int nFirstVk, int nLastVk, int nFirstUsage) {
        for (int vk = nFirstVk; vk <= nLastVk; ++vk)
            t[vk] = static_cast<uint8_t>(nFirstUsage + vk - nFirstVk);
    };

    t[Vk::BACK] = 0x2A;
    t[Vk::TAB] = 0x2B;
    t[Vk::CLEAR] = 0x5D; // keypad 5 with Num Lock off
    t[Vk::RETURN] = 0x28;
    // The generic codes report the left modifiers; Alt has no usage.
    t[Vk::SHIFT] = 0xE1;
    t[Vk::CONTROL] = 0xE0;
    t[Vk::PAUSE] = 0x48;
    t[Vk::CAPITAL] = 0x39;
    t[Vk::ESCAPE] = 0x29;
    t[Vk::SPACE] = 0x2C;
    t[Vk::PRIOR] = 0x4B;
    t[Vk::NEXT] = 0x4E;
    t[Vk::END] = 0x4D;
    t[Vk::HOME] = 0x4A;
    t[Vk::LEFT] = 0x50;
    t[Vk::UP] = 0x52;
    t[Vk::RIGHT] = 0x4F;
    t[Vk::DOWN] = 0x51;
    t[Vk::SNAPSHOT] = 0x46;
    t[Vk::INSERT] = 0x49;
    t[Vk::DELETE_] = 0x4C;
    // Set apart from the range: the usages run from 1 to 9 (0x1E..0x26) with 0 after them, while
    // the character '0' precedes '1'.
    t['0'] = 0x27;
    range('1', '9', 0x1E);
    range('A', 'Z', 0x04);
    t[Vk::LWIN] = 0xE3;
    t[Vk::RWIN] = 0xE7;
    // Likewise, keypad 0 follows keypad 9, which gets 0x61.
    t[Vk::NUMPAD0] = 0x62;
    range(Vk::NUMPAD0 + 1, Vk::NUMPAD0 + 9, 0x59);
    t[Vk::MULTIPLY] = 0x55;
    t[Vk::ADD] = 0x57;
    t[Vk::SUBTRACT] = 0x56;
    t[Vk::DECIMAL] = 0x63;
    t[Vk::DIVIDE] = 0x54;
    // F1 to F12 become 0x3A..0x45; F13 and up stay 0.
    range(Vk::F1, Vk::F1 + 11, 0x3A);
    t[Vk::NUMLOCK] = 0x53;
    t[Vk::SCROLL] = 0x47;
    // German layout: the usage of the key in the same place on a US keyboard.
    t[Vk::OEM_1] = 0x2F;
    t[Vk::OEM_PLUS] = 0x30;
    t[Vk::OEM_COMMA] = 0x36;
    t[Vk::OEM_MINUS] = 0x38;
    t[Vk::OEM_PERIOD] = 0x37;
    t[Vk::OEM_2] = 0x31;
    t[Vk::OEM_3] = 0x33;
    t[Vk::OEM_4] = 0x2D;
    t[Vk::OEM_5] = 0x35;
    t[Vk::OEM_6] = 0x2E;
    t[Vk::OEM_7] = 0x34;
    t[Vk::OEM_102] = 0x64;
    return t;
}

} // namespace

const std::array<uint8_t, 256> g_vkToUsage = BuildTable();
