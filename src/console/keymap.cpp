#include "console/keymap.h"

#include "console/vktousage.h"

#include <array>

namespace {

// X11 and Wayland hand over the evdev code + 8 (the X keycode).
constexpr quint32 XKB_KEYCODE_OFFSET = 8;

// Evdev key positions -> the virtual-key code of that key on a German keyboard.
constexpr std::array<uint8_t, 128> BuildEvdevTable()
{
    std::array<uint8_t, 128> t{};
    auto row = [&t](int nFirstCode, const char *pszKeys) {
        for (int i = 0; pszKeys[i] != '\0'; ++i)
            t[nFirstCode + i] = static_cast<uint8_t>(pszKeys[i]);
    };

    t[1] = Vk::ESCAPE;
    row(2, "1234567890");
    t[12] = Vk::OEM_4; // ß
    t[13] = Vk::OEM_6; // ´
    t[14] = Vk::BACK;
    t[15] = Vk::TAB;
    row(16, "QWERTZUIOP");
    t[26] = Vk::OEM_1;    // Ü
    t[27] = Vk::OEM_PLUS; // +
    t[28] = Vk::RETURN;
    t[29] = Vk::CONTROL;
    row(30, "ASDFGHJKL");
    t[39] = Vk::OEM_3; // Ö
    t[40] = Vk::OEM_7; // Ä
    t[41] = Vk::OEM_5; // ^
    t[42] = Vk::SHIFT;
    t[43] = Vk::OEM_2; // #
    row(44, "YXCVBNM");
    t[51] = Vk::OEM_COMMA;
    t[52] = Vk::OEM_PERIOD;
    t[53] = Vk::OEM_MINUS;
    t[54] = Vk::SHIFT;
    t[55] = Vk::MULTIPLY;
    t[56] = Vk::MENU;
    t[57] = Vk::SPACE;
    t[58] = Vk::CAPITAL;
    for (int i = 0; i < 10; ++i)
        t[59 + i] = static_cast<uint8_t>(Vk::F1 + i);
    t[69] = Vk::NUMLOCK;
    t[70] = Vk::SCROLL;
    // The keypad block reports its digits whatever the Num Lock state.
    const int keypad[] = {Vk::NUMPAD0 + 7, Vk::NUMPAD0 + 8, Vk::NUMPAD0 + 9, Vk::SUBTRACT,    Vk::NUMPAD0 + 4,
                          Vk::NUMPAD0 + 5, Vk::NUMPAD0 + 6, Vk::ADD,         Vk::NUMPAD0 + 1, Vk::NUMPAD0 + 2,
                          Vk::NUMPAD0 + 3, Vk::NUMPAD0,     Vk::DECIMAL};
    for (int i = 0; i < 13; ++i)
        t[71 + i] = static_cast<uint8_t>(keypad[i]);
    t[86] = Vk::OEM_102; // <
    t[87] = Vk::F1 + 10;
    t[88] = Vk::F1 + 11;
    t[96] = Vk::RETURN; // keypad Enter
    t[97] = Vk::CONTROL;
    t[98] = Vk::DIVIDE;
    t[99] = Vk::SNAPSHOT;
    t[100] = Vk::MENU; // AltGr
    t[102] = Vk::HOME;
    t[103] = Vk::UP;
    t[104] = Vk::PRIOR;
    t[105] = Vk::LEFT;
    t[106] = Vk::RIGHT;
    t[107] = Vk::END;
    t[108] = Vk::DOWN;
    t[109] = Vk::NEXT;
    t[110] = Vk::INSERT;
    t[111] = Vk::DELETE_;
    t[119] = Vk::PAUSE;
    t[121] = Vk::SEPARATOR; // keypad comma
    t[125] = Vk::LWIN;
    t[126] = Vk::RWIN;
    t[127] = Vk::APPS;
    return t;
}

constexpr std::array<uint8_t, 128> s_evdevToVk = BuildEvdevTable();

struct QtKeyVk
{
    int nQtKey;
    int nVk;
};

// Keys whose code does not depend on the keypad.
constexpr QtKeyVk s_qtKeys[] = {
    {Qt::Key_Escape, Vk::ESCAPE},
    {Qt::Key_Tab, Vk::TAB},
    {Qt::Key_Backtab, Vk::TAB}, // Shift+Tab
    {Qt::Key_Backspace, Vk::BACK},
    {Qt::Key_Return, Vk::RETURN},
    {Qt::Key_Enter, Vk::RETURN},
    {Qt::Key_Insert, Vk::INSERT},
    {Qt::Key_Delete, Vk::DELETE_},
    {Qt::Key_Pause, Vk::PAUSE},
    {Qt::Key_Print, Vk::SNAPSHOT},
    {Qt::Key_SysReq, Vk::SNAPSHOT},
    {Qt::Key_Clear, Vk::CLEAR},
    {Qt::Key_Home, Vk::HOME},
    {Qt::Key_End, Vk::END},
    {Qt::Key_Left, Vk::LEFT},
    {Qt::Key_Up, Vk::UP},
    {Qt::Key_Right, Vk::RIGHT},
    {Qt::Key_Down, Vk::DOWN},
    {Qt::Key_PageUp, Vk::PRIOR},
    {Qt::Key_PageDown, Vk::NEXT},
    {Qt::Key_Shift, Vk::SHIFT},
    {Qt::Key_Control, Vk::CONTROL},
    {Qt::Key_Meta, Vk::LWIN},
    {Qt::Key_Super_L, Vk::LWIN},
    {Qt::Key_Super_R, Vk::RWIN},
    {Qt::Key_Alt, Vk::MENU},
    {Qt::Key_AltGr, Vk::MENU},
    {Qt::Key_CapsLock, Vk::CAPITAL},
    {Qt::Key_NumLock, Vk::NUMLOCK},
    {Qt::Key_ScrollLock, Vk::SCROLL},
    {Qt::Key_Menu, Vk::APPS},
    {Qt::Key_Space, Vk::SPACE},
    // Characters: the German key that types them, plain, shifted or with AltGr.
    {Qt::Key_Exclam, '1'},
    {Qt::Key_QuoteDbl, '2'},
    {Qt::Key_twosuperior, '2'},
    {Qt::Key_section, '3'},
    {Qt::Key_threesuperior, '3'},
    {Qt::Key_Dollar, '4'},
    {Qt::Key_Percent, '5'},
    {Qt::Key_Ampersand, '6'},
    {Qt::Key_BraceLeft, '7'},
    {Qt::Key_ParenLeft, '8'},
    {Qt::Key_BracketLeft, '8'},
    {Qt::Key_ParenRight, '9'},
    {Qt::Key_BracketRight, '9'},
    {Qt::Key_Equal, '0'},
    {Qt::Key_BraceRight, '0'},
    {Qt::Key_At, 'Q'},
    {0x20AC, 'E'}, // the euro sign, which Qt gives no name
    {Qt::Key_mu, 'M'},
    {Qt::Key_ssharp, Vk::OEM_4},
    {Qt::Key_Question, Vk::OEM_4},
    {Qt::Key_Backslash, Vk::OEM_4},
    {Qt::Key_acute, Vk::OEM_6},
    {Qt::Key_QuoteLeft, Vk::OEM_6},
    {Qt::Key_Dead_Acute, Vk::OEM_6},
    {Qt::Key_Dead_Grave, Vk::OEM_6},
    {Qt::Key_AsciiCircum, Vk::OEM_5},
    {Qt::Key_degree, Vk::OEM_5},
    {Qt::Key_Dead_Circumflex, Vk::OEM_5},
    {Qt::Key_Udiaeresis, Vk::OEM_1},
    {Qt::Key_AsciiTilde, Vk::OEM_PLUS},
    {Qt::Key_Odiaeresis, Vk::OEM_3},
    {Qt::Key_Adiaeresis, Vk::OEM_7},
    {Qt::Key_NumberSign, Vk::OEM_2},
    {Qt::Key_Apostrophe, Vk::OEM_2},
    {Qt::Key_Less, Vk::OEM_102},
    {Qt::Key_Greater, Vk::OEM_102},
    {Qt::Key_Bar, Vk::OEM_102},
    {Qt::Key_Semicolon, Vk::OEM_COMMA},
    {Qt::Key_Colon, Vk::OEM_PERIOD},
    {Qt::Key_Underscore, Vk::OEM_MINUS},
};

// Keys that the main block and the keypad share: {main block, keypad}.
struct QtKeyVkPair
{
    int nQtKey;
    int nVkMain;
    int nVkKeypad;
};

constexpr QtKeyVkPair s_qtSharedKeys[] = {
    {Qt::Key_Plus, Vk::OEM_PLUS, Vk::ADD},        {Qt::Key_Asterisk, Vk::OEM_PLUS, Vk::MULTIPLY},
    {Qt::Key_Minus, Vk::OEM_MINUS, Vk::SUBTRACT}, {Qt::Key_Slash, '7', Vk::DIVIDE},
    {Qt::Key_Comma, Vk::OEM_COMMA, Vk::DECIMAL},  {Qt::Key_Period, Vk::OEM_PERIOD, Vk::DECIMAL},
};

// The keypad's digit and decimal positions (evdev codes): with Num Lock off they are
// navigation keys and carry the navigation codes, as Windows reports them.
constexpr bool IsKeypadDigitPosition(unsigned nEvdevCode)
{
    return (nEvdevCode >= 71 && nEvdevCode <= 73) || (nEvdevCode >= 75 && nEvdevCode <= 77) ||
           (nEvdevCode >= 79 && nEvdevCode <= 83);
}

// Windows hands over the set-1 scan code with the extended-key flag as bit 8.
constexpr quint32 WIN_EXTENDED_SCANCODE = 0x100;

// The typing block, where layouts differ. Set-1 codes there equal the evdev codes, so
// one table serves both systems. Everything else (the keypad, whose code follows
// Num Lock, and the extended keys, whose bare code is shared with another key, as
// keypad / with /) keeps the virtual-key code, which says the same on every layout.
constexpr bool IsWindowsTypingKey(quint32 nScanCode)
{
    return (nScanCode >= 0x02 && nScanCode <= 0x0D) || (nScanCode >= 0x10 && nScanCode <= 0x1B) ||
           (nScanCode >= 0x1E && nScanCode <= 0x29) || (nScanCode >= 0x2B && nScanCode <= 0x35) ||
           nScanCode == 0x56;
}

constexpr bool IsNavigationKey(int nQtKey)
{
    switch (nQtKey) {
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Insert:
    case Qt::Key_Delete:
    case Qt::Key_Clear:
        return true;
    default:
        return false;
    }
}

} // namespace

KeyPlatform KeyPlatformFromName(const QString &strPlatformName)
{
    if (strPlatformName == QLatin1String("windows"))
        return KeyPlatform::Windows;
    if (strPlatformName == QLatin1String("xcb") || strPlatformName.startsWith(QLatin1String("wayland")))
        return KeyPlatform::Xkb;
    return KeyPlatform::None;
}

int VirtualKeyFromEvdev(unsigned nEvdevCode)
{
    if (nEvdevCode >= s_evdevToVk.size() || s_evdevToVk[nEvdevCode] == 0)
        return VK_NONE;
    return s_evdevToVk[nEvdevCode];
}

int VirtualKeyFromQtKey(int nQtKey, Qt::KeyboardModifiers mods)
{
    const bool bKeypad = mods.testFlag(Qt::KeypadModifier);
    if (nQtKey >= Qt::Key_A && nQtKey <= Qt::Key_Z)
        return Vk::LETTER_A + (nQtKey - Qt::Key_A);
    if (nQtKey >= Qt::Key_0 && nQtKey <= Qt::Key_9)
        return (bKeypad ? Vk::NUMPAD0 : Vk::DIGIT_0) + (nQtKey - Qt::Key_0);
    if (nQtKey >= Qt::Key_F1 && nQtKey <= Qt::Key_F24)
        return Vk::F1 + (nQtKey - Qt::Key_F1);
    for (const QtKeyVkPair &k : s_qtSharedKeys) {
        if (k.nQtKey == nQtKey)
            return bKeypad ? k.nVkKeypad : k.nVkMain;
    }
    for (const QtKeyVk &k : s_qtKeys) {
        if (k.nQtKey == nQtKey)
            return k.nVk;
    }
    return VK_NONE;
}

int VirtualKeyFromEvent(int nQtKey, Qt::KeyboardModifiers mods, quint32 nNativeScanCode,
                        quint32 nNativeVirtualKey, KeyPlatform platform)
{
    switch (platform) {
    case KeyPlatform::Windows:
        if (IsWindowsTypingKey(nNativeScanCode))
            return VirtualKeyFromEvdev(nNativeScanCode);
        if (nNativeVirtualKey == 0)
            break;
        if (nNativeVirtualKey > 255)
            return VK_NONE;
        // The table knows only the generic modifier codes.
        switch (nNativeVirtualKey) {
        case Vk::LSHIFT:
        case Vk::RSHIFT:
            return Vk::SHIFT;
        case Vk::LCONTROL:
        case Vk::RCONTROL:
            return Vk::CONTROL;
        case Vk::LMENU:
        case Vk::RMENU:
            return Vk::MENU;
        default:
            return static_cast<int>(nNativeVirtualKey);
        }
    case KeyPlatform::Xkb:
        if (nNativeScanCode == 0)
            break;
        if (nNativeScanCode >= XKB_KEYCODE_OFFSET) {
            const unsigned nEvdev = nNativeScanCode - XKB_KEYCODE_OFFSET;
            if (IsKeypadDigitPosition(nEvdev) && IsNavigationKey(nQtKey))
                return VirtualKeyFromQtKey(nQtKey, mods & ~Qt::KeypadModifier);
            const int nVk = VirtualKeyFromEvdev(nEvdev);
            if (nVk != VK_NONE)
                return nVk;
        }
        break; // a position the table does not know: the Qt key may still name it
    case KeyPlatform::None:
        break;
    }
    return VirtualKeyFromQtKey(nQtKey, mods);
}
