/*
 * Holds the program icon as a list of shapes and turns that list into SVG text. Each shape becomes
 * one line or rect element, in list order, with its colours and numbers formatted by the small
 * helpers. A painter that walks the same list gets the same picture, so a change to the icon
 * belongs in the list.
 */
#include "app/programicon.h"

#include <cstdio>

namespace {
constexpr uint32_t INK = 0x1E1E1E;
constexpr uint32_t CASE = 0x323237;
constexpr uint32_t AREA_BLUE = 0x9999FF;   // the console's window area
constexpr uint32_t SCREEN_BLUE = 0x5555FF; // its selection bar
constexpr uint32_t WHITE = 0xFFFFFF;

std::string Colour(uint32_t rgb)
{
    // Tested before the mask below, which would turn NO_COLOUR into plain white, "#ffffff".
    if (rgb == NO_COLOUR)
        return "none";
    char sz[16];
    std::snprintf(sz, sizeof sz, "#%06x", static_cast<unsigned>(rgb & 0xFFFFFF));
    return sz;
}

std::string Number(double d)
{
    char sz[32];
    // %g drops needless zeros: 58.0 becomes "58" and 25.5 stays "25.5".
    std::snprintf(sz, sizeof sz, "%g", d);
    return sz;
}
} // namespace

// The list is built on the first call and lives until the program ends, so the reference may be
// kept. Later shapes cover earlier ones, which is why the case comes first.
const std::vector<IconShape> &ProgramIconShapes()
{
    // A monitor showing the device's menu: two lines of text and the selected one between.
    static const std::vector<IconShape> shapes = {
        {IconShape::RoundedRect, 3, 7, 58, 40, 4, CASE, INK, 2},
        {IconShape::Rect, 8, 12, 48, 30, 0, AREA_BLUE, NO_COLOUR, 0},
        {IconShape::Rect, 8, 22, 48, 7, 0, SCREEN_BLUE, NO_COLOUR, 0},
        {IconShape::Line, 12, 17, 28, 0, 0, NO_COLOUR, INK, 3},
        {IconShape::Line, 12, 35, 28, 0, 0, NO_COLOUR, INK, 3},
        {IconShape::Line, 12, 25.5, 32, 0, 0, NO_COLOUR, WHITE, 3},
        {IconShape::Line, 32, 48, 0, 7, 0, NO_COLOUR, INK, 4},
        {IconShape::Line, 20, 57, 24, 0, 0, NO_COLOUR, INK, 4},
    };
    return shapes;
}

std::string ProgramIconSvg()
{
    const std::string strCanvas = std::to_string(PROGRAM_ICON_CANVAS);
    std::string str = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                      strCanvas + "\" height=\"" + strCanvas + "\" viewBox=\"0 0 " + strCanvas + " " +
                      strCanvas + "\">\n";
    for (const IconShape &s : ProgramIconShapes()) {
        const std::string strPaint =
            " fill=\"" + Colour(s.fill) + "\"" +
            (s.stroke == NO_COLOUR
                 ? std::string()
                 : " stroke=\"" + Colour(s.stroke) + "\" stroke-width=\"" + Number(s.strokeWidth) + "\"");
        // A line holds its extent, not its end: x 32, y 48, w 0, h 7 runs from (32, 48) to (32,
        // 55).
        if (s.kind == IconShape::Line)
            str += "  <line x1=\"" + Number(s.x) + "\" y1=\"" + Number(s.y) + "\" x2=\"" + Number(s.x + s.w) +
                   "\" y2=\"" + Number(s.y + s.h) + "\"" + strPaint + " stroke-linecap=\"square\"/>\n";
        else
            str += "  <rect x=\"" + Number(s.x) + "\" y=\"" + Number(s.y) + "\" width=\"" + Number(s.w) +
                   "\" height=\"" + Number(s.h) + "\"" +
                   (s.kind == IconShape::RoundedRect ? " rx=\"" + Number(s.r) + "\"" : std::string()) +
                   strPaint + "/>\n";
    }
    return str + "</svg>\n";
}
