#pragma once
// The program icon, described once on a 64 x 64 canvas: painted for the windows (and the
// Windows .ico), written as SVG for the desktop entry. Needs no Qt.

#include <cstdint>
#include <string>
#include <vector>

struct IconShape
{
    enum Kind
    {
        RoundedRect, // x, y, w, h with corner radius r
        Rect,        // x, y, w, h
        Line,        // from (x, y) to (x + w, y + h)
    };
    Kind kind;
    double x, y, w, h, r;
    uint32_t fill;   // 0xRRGGBB; NO_COLOUR: not filled
    uint32_t stroke; // 0xRRGGBB; NO_COLOUR: no outline
    double strokeWidth;
};

inline constexpr uint32_t NO_COLOUR = 0xFFFFFFFFu;
inline constexpr int PROGRAM_ICON_CANVAS = 64;

// In painting order.
const std::vector<IconShape> &ProgramIconShapes();
std::string ProgramIconSvg();
