#pragma once
// One cell of the console grid. Colours are 0x00BBGGRR values; two negative values
// have a fixed meaning.

#include <cstdint>

// Stored in a cell: paint with the main window's text or back colour, looked up when painting.
inline constexpr int32_t CELL_COLOR_DEFAULT = -1;
// Only as an update argument: leave that colour as it is. Never stored.
inline constexpr int32_t CELL_COLOR_KEEP = -2;

struct CharCell
{
    char ch = ' '; // never 0; a blank is ' '
    int32_t crText = CELL_COLOR_DEFAULT;
    int32_t crBack = CELL_COLOR_DEFAULT;

    bool operator==(const CharCell &) const = default;
};
