#pragma once
// What a script reads of the device's screen: the grid as the console shows it, that is
// as of the device's last "S" (a screen half redrawn is never seen). Texts are the
// device's bytes; positions count from 0 here and from 1 in the script's view.

#include "console/chargrid.h"

#include <cstdint>
#include <string>
#include <string_view>

// The row's characters with trailing blanks dropped; empty for a row out of range.
std::string ScreenRowText(const CCharGrid &grid, unsigned nRow);

// The first place of strText, row by row from the top; false when it is nowhere (an
// empty text is never found). A text does not run on from one row into the next.
bool FindScreenText(const CCharGrid &grid, std::string_view strText, unsigned &nRow, unsigned &nCol);

// A cell colour (0x00BBGGRR, or CELL_COLOR_DEFAULT for crDefault) as 0xRRGGBB.
int32_t CellColorRgb(int32_t crCell, int32_t crDefault);

// The screen for a report: the title, then each row between bars, so blanks at a row's
// end stay visible.
std::string ScreenDump(const CCharGrid &grid, const std::string &strTitle);
