#pragma once
// The device's on-screen menu: a main menu with value items and two submenus, and a
// test pattern. Keys change the state; Render gives the picture for the screen writer.
//
// Layout: the list sits in the window area (rows from the top, a column of margin on
// each side when the grid is wide enough) and scrolls when it is taller than the
// grid; values are right-aligned in a field that the second highlight marks while
// the value is being changed. The last row is the status line.

#include "screenwriter.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr int MENU_MAIN = 0;
constexpr int MENU_INPUT = 1;
constexpr int MENU_INFO = 2;
constexpr int MENU_TEST = 3;

// Items of the main menu, in their order on the screen.
constexpr int ITEM_BRIGHTNESS = 0;
constexpr int ITEM_CONTRAST = 1;
constexpr int ITEM_COLOUR_TEMPERATURE = 2;
constexpr int ITEM_LANGUAGE = 3;
constexpr int ITEM_INPUT_SOURCE = 4;
constexpr int ITEM_INFORMATION = 5;
constexpr int ITEM_EXIT = 6;
constexpr int MAIN_ITEM_COUNT = 7;

constexpr int KEY_IGNORED = 0; // nothing changed
constexpr int KEY_CHANGED = 1; // the picture may have changed
constexpr int KEY_EXIT = 2;    // the device leaves the console

inline constexpr const char *DEVICE_FIRMWARE_VERSION = "2.14.0";
inline constexpr const char *DEVICE_SERIAL_NUMBER = "SN4021-0173";

class CDeviceModel
{
public:
    CDeviceModel(int nRows, int nCols);

    // Back to the top of the menu (CONSOLE_MODE_MENU) or the test pattern; the values stay.
    void Start(int nConsoleMode);
    // One key usage of the HID keyboard page.
    int OnKey(uint8_t nUsage);
    CScreen Render() const;

    int Menu() const { return m_nMenu; }
    int Selected() const { return m_nSelected; }
    bool IsEditing() const { return m_bEditing; }
    // The value of a main-menu item as shown ("70", "6500K", "HDMI 1").
    std::string ValueText(int nItem) const;

private:
    int ItemCount() const;
    int OnMenuKey(uint8_t nUsage);
    int OnTestKey(uint8_t nUsage);
    bool Step(int nItem, int nDelta);
    void RenderList(CScreen &screen) const;
    void RenderTest(CScreen &screen) const;
    int ListRows() const;
    struct CLayout
    {
        int m_nTop = 0; // first row of the window area
        int m_nWindowHeight = 0;
        int m_nFirstRow = 0; // row of the first visible item
        int m_nVisible = 0;  // items shown at once
        int m_nLeft = 0;     // window area columns
        int m_nWidth = 0;
        int m_nValueCol = 0; // value field, marked while editing
        int m_nValueWidth = 0;
    };
    CLayout Layout() const;
    void KeepSelectionVisible();

    int m_nRows;
    int m_nCols;
    int m_nMenu = MENU_MAIN;
    int m_nSelected = 0;
    int m_nMainSelected = 0; // where Escape from a submenu returns to
    int m_nScroll = 0;
    bool m_bEditing = false;
    int m_nValueBeforeEdit = 0;
    std::vector<int> m_vecValues; // per main item: number or index into its choices
    int m_nInput = 2;
};
