#pragma once
// Key names as scripts write them ("Down", "Return", "F1", "a", "Shift+Tab"), turned into
// the virtual-key codes the console's key reports are built from, so a named key reaches
// the device exactly as the same key pressed in the console.

#include <string>
#include <string_view>
#include <vector>

struct CKeyName
{
    const char *pszName;
    int nVk;
};

// Every name a key may be given, its canonical spelling first for each code.
const std::vector<CKeyName> &KeyNameTable();

// One key with the modifiers held for it.
struct CKeyChord
{
    std::vector<int> vecModifiers; // virtual-key codes, in the order written
    int nVk = 0;
};

// "Shift+Tab", "ctrl+F1", "a": names compare without letter case. false for an unknown
// name, an empty part ("Shift+") or a modifier after the key; strError then says why.
bool ParseKeyChord(std::string_view strText, CKeyChord &chord, std::string &strError);

// "Down Down Return": the chords of a list separated by blanks. false at the first bad
// name, with strError naming it.
bool ParseKeyList(std::string_view strText, std::vector<CKeyChord> &vecChords, std::string &strError);
