/*
 * Turns key names written in scripts into virtual-key codes. ParseKeyList cuts its text at blanks
 * and hands each piece to ParseKeyChord, which splits it at '+' and looks up the parts in one
 * shared table, ignoring letter case. The last part becomes the key and those before it the held
 * modifiers. Both parsers report failure by returning false with a message in strError, which they
 * leave untouched on success.
 */
#include "console/keynames.h"

#include "console/vktousage.h"

#include <cctype>

namespace {

std::vector<CKeyName> BuildTable()
{
    // LookUp scans from the front and accepts aliases such as "Esc" and "Escape" alike. Their
    // order matters to a reader of the table that goes from code to name, so a new alias belongs
    // after the canonical spelling.
    std::vector<CKeyName> table = {
        {"Escape", Vk::ESCAPE},
        {"Esc", Vk::ESCAPE},
        {"Return", Vk::RETURN},
        {"Enter", Vk::RETURN},
        {"Tab", Vk::TAB},
        {"Backspace", Vk::BACK},
        {"Space", Vk::SPACE},
        {"Insert", Vk::INSERT},
        {"Delete", Vk::DELETE_},
        {"Home", Vk::HOME},
        {"End", Vk::END},
        {"PageUp", Vk::PRIOR},
        {"PageDown", Vk::NEXT},
        {"Up", Vk::UP},
        {"Down", Vk::DOWN},
        {"Left", Vk::LEFT},
        {"Right", Vk::RIGHT},
        {"Pause", Vk::PAUSE},
        {"Print", Vk::SNAPSHOT},
        {"CapsLock", Vk::CAPITAL},
        {"NumLock", Vk::NUMLOCK},
        {"ScrollLock", Vk::SCROLL},
        {"Shift", Vk::SHIFT},
        {"Ctrl", Vk::CONTROL},
        {"Control", Vk::CONTROL},
        {"Win", Vk::LWIN},
        {"Minus", Vk::OEM_MINUS},
        {"Plus", Vk::OEM_PLUS},
        {"Comma", Vk::OEM_COMMA},
        {"Period", Vk::OEM_PERIOD},
        {"Less", Vk::OEM_102},
        {"NumberSign", Vk::OEM_2},
        {"KeypadPlus", Vk::ADD},
        {"KeypadMinus", Vk::SUBTRACT},
        {"KeypadMultiply", Vk::MULTIPLY},
        {"KeypadDivide", Vk::DIVIDE},
        {"KeypadDecimal", Vk::DECIMAL},
    };
    static const char *const s_letters[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
                                            "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z"};
    // The names point at string literals, which live as long as the program, so the table can keep
    // bare pointers.
    for (int i = 0; i < 26; ++i)
        table.push_back({s_letters[i], Vk::LETTER_A + i});
    static const char *const s_digits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    static const char *const s_keypad[] = {"Keypad0", "Keypad1", "Keypad2", "Keypad3", "Keypad4",
                                           "Keypad5", "Keypad6", "Keypad7", "Keypad8", "Keypad9"};
    for (int i = 0; i < 10; ++i) {
        table.push_back({s_digits[i], Vk::DIGIT_0 + i});
        table.push_back({s_keypad[i], Vk::NUMPAD0 + i});
    }
    static const char *const s_functions[] = {"F1", "F2", "F3", "F4",  "F5",  "F6",
                                              "F7", "F8", "F9", "F10", "F11", "F12"};
    for (int i = 0; i < 12; ++i)
        table.push_back({s_functions[i], Vk::F1 + i});
    return table;
}

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // tolower is undefined for negative values other than EOF, so a byte above 0x7F has to
        // pass through unsigned char first.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

int LookUp(std::string_view strName)
{
    for (const CKeyName &key : KeyNameTable()) {
        if (SameName(strName, key.pszName))
            return key.nVk;
    }
    // No entry has a negative code, so -1 can stand for an unknown name.
    return -1;
}

bool IsModifier(int nVk)
{
    // The usage table decides, as it does in CKeyReport. The code indexes that table unchecked, so
    // it must come from the key name table.
    return g_vkToUsage[static_cast<size_t>(nVk)] >= USAGE_FIRST_MODIFIER;
}

} // namespace

const std::vector<CKeyName> &KeyNameTable()
{
    // Built on the first call and kept, so the returned reference stays valid.
    static const std::vector<CKeyName> s_table = BuildTable();
    return s_table;
}

bool ParseKeyChord(std::string_view strText, CKeyChord &chord, std::string &strError)
{
    chord = CKeyChord{};
    std::vector<int> vecKeys;
    size_t nStart = 0;
    // "Shift+Tab" takes two rounds: '+' at 5 gives "Shift" and a new start at 6, then no '+' is
    // found and the rest, "Tab", ends the loop.
    for (;;) {
        const size_t nPlus = strText.find('+', nStart);
        // Names are words, so '+' only joins them; the key itself is "Plus".
        const std::string_view strPart =
            strText.substr(nStart, nPlus == std::string_view::npos ? nPlus : nPlus - nStart);
        // Catches empty text, "+a", "a++b" and "Shift+". In the last case nStart equals the text's
        // length, which substr still accepts, giving an empty part.
        if (strPart.empty()) {
            strError = "empty key name in \"" + std::string(strText) + "\"";
            return false;
        }
        const int nVk = LookUp(strPart);
        if (nVk < 0) {
            strError = "unknown key name \"" + std::string(strPart) + "\"";
            return false;
        }
        vecKeys.push_back(nVk);
        if (nPlus == std::string_view::npos)
            break;
        nStart = nPlus + 1;
    }
    // The last part is exempt, so "Shift" alone is a valid chord and "Ctrl+Shift" presses Shift
    // with Ctrl held, while "a+Shift" fails on "a".
    for (size_t i = 0; i + 1 < vecKeys.size(); ++i) {
        if (!IsModifier(vecKeys[i])) {
            strError =
                "\"" + std::string(strText) + "\": only Shift, Ctrl and Win can be held for another key";
            return false;
        }
    }
    // The loop has stored at least one key by now, so back() is valid. Until here chord stays
    // empty, so a failed parse leaves no half-filled result.
    chord.nVk = vecKeys.back();
    vecKeys.pop_back();
    chord.vecModifiers = std::move(vecKeys);
    return true;
}

bool ParseKeyList(std::string_view strText, std::vector<CKeyChord> &vecChords, std::string &strError)
{
    vecChords.clear();
    size_t nPos = 0;
    while (nPos < strText.size()) {
        if (std::isspace(static_cast<unsigned char>(strText[nPos]))) {
            ++nPos;
            continue;
        }
        size_t nEnd = nPos;
        while (nEnd < strText.size() && !std::isspace(static_cast<unsigned char>(strText[nEnd])))
            ++nEnd;
        CKeyChord chord;
        // Chords read before a bad one stay in vecChords, so a caller must check the result before
        // using the list. Blank text succeeds with an empty list.
        if (!ParseKeyChord(strText.substr(nPos, nEnd - nPos), chord, strError))
            return false;
        vecChords.push_back(std::move(chord));
        nPos = nEnd;
    }
    return true;
}
