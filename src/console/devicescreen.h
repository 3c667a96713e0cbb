#pragma once
// The console's screen: the grid model, the title and the three areas the device
// moves about, and the interpreter of the device's screen commands. Commands only
// change the model; "S" shows it. The dialog owns one and hands it every device line.

#include "console/chargrid.h"

#include <cstdint>
#include <string>
#include <string_view>

// 0x00BBGGRR, the order the grid's colours use.
constexpr int32_t RgbColor(int r, int g, int b)
{
    return static_cast<int32_t>((r & 0xFF) | (g & 0xFF) << 8 | (b & 0xFF) << 16);
}

// Area rectangles in grid coordinates: left/right are columns, top/bottom rows.
inline void SetRect(GridRect &rc, int left, int top, int right, int bottom)
{
    rc = GridRect{left, top, right, bottom};
}
inline void SetRectEmpty(GridRect &rc)
{
    rc = GridRect{};
}
inline bool IsRectEmpty(const GridRect &rc)
{
    return rc.right <= rc.left || rc.bottom <= rc.top;
}

// What the screen needs from the dialog that shows it.
class IScreenHost
{
public:
    virtual ~IScreenHost() = default;
    virtual std::string GetCaption() const = 0;
    virtual void SetCaption(const std::string &strBytes) = 0;
    // End the console as a cancel: no error, no exit command.
    virtual void EndConsole() = 0;
    // "S" has brought the view in line with the model (and the areas).
    virtual void ScreenShown() {}
};

class CDeviceScreen
{
public:
    CDeviceScreen(int nLetterSize, IScreenHost &host);

    // The colour scheme; crBack is the main window's background colour of this moment.
    void InitColors(int32_t crBack);
    // No title, no window area, no highlights.
    void ResetAreas();
    // strLine: a device line without its line end. strReply: the reply letter.
    void OnDeviceCommand(const std::string &strLine, std::string &strReply);

    CCharGrid m_grid;
    std::string m_strTitle;
    int32_t m_crNormalText = 0, m_crNormalBack = CELL_COLOR_DEFAULT;
    int32_t m_crSecondText = 0, m_crSecondBack = 0;
    int32_t m_crSelectText = 0, m_crSelectBack = 0;
    int32_t m_crWindowText = 0, m_crWindowBack = 0;
    int32_t m_crStatusText = 0, m_crStatusBack = 0;
    GridRect m_rcWindow;
    GridRect m_rcSecond;
    GridRect m_rcSelect;

private:
    // strArgs: the line after the prefix, still inside the line and so ending in its zero.
    char OnText(std::string_view strArgs);
    char OnWindow(std::string_view strArgs);
    char OnHighlight(std::string_view strArgs, GridRect &rcArea, int32_t crOldText, int32_t crOldBack,
                     int32_t crNewText, int32_t crNewBack);
    void OnShow();
    void PaintRect(const GridRect &rc, int32_t crText, int32_t crBack);
    // Moves a painted area to rcNew: its old cells get the colours beneath back, the new
    // ones the area's. false, and nothing changed, when rcNew leaves the grid.
    bool MoveArea(GridRect &rcArea, const GridRect &rcNew, int32_t crOldText, int32_t crOldBack,
                  int32_t crNewText, int32_t crNewBack);

    IScreenHost &m_host;
};
