/*
 * Simulates the on-screen menu of a display device as a state machine that turns key usages into
 * text screens. Start picks the main menu or the test pattern, OnKey moves the selection, changes
 * a value or switches menu, and Render draws the present state without altering it. The KEY_
 * result tells the caller whether something changed, the key had no effect or the session ends.
 * Key handling and drawing derive their geometry from the same formulas, so scrolling and display
 * agree. The selection and scroll position are shared between menus and set afresh on a switch.
 */
#include "devicemodel.h"

#include "engine/protocol.h"
#include "keydecoder.h"

#include <algorithm>

namespace {

struct CChoiceList
{
    const char *const *m_ppNames;
    int m_nCount;
};

// Indexed by the ITEM_ constants, so the order here has to match theirs.
constexpr const char *MAIN_LABELS[MAIN_ITEM_COUNT] = {
    "Brightness", "Contrast", "Colour temperature", "Language", "Input source", "Information", "Exit"};
constexpr const char *COLOUR_TEMPERATURES[] = {"5000K", "6500K", "7500K", "9300K", "User"};
constexpr const char *LANGUAGES[] = {"English", "Deutsch", "Francais", "Espanol", "Italiano"};
constexpr const char *INPUTS[] = {"VGA", "DVI", "HDMI 1", "HDMI 2", "DisplayPort"};
// Has to equal the number of entries in INPUTS: ItemCount adds one row for "Back", and RenderList
// indexes the array with the rows before it.
constexpr int INPUT_COUNT = 5;
constexpr int INFO_COUNT = 2;
constexpr int LEVEL_STEP = 5;

// A count of 0 marks an item without a choice list; ValueText tests it before touching the names.
constexpr CChoiceList Choices(int nItem)
{
    if (nItem == ITEM_COLOUR_TEMPERATURE)
        return {COLOUR_TEMPERATURES, 5};
    if (nItem == ITEM_LANGUAGE)
        return {LANGUAGES, 5};
    return {nullptr, 0};
}

// Relies on the value items coming first in the ITEM_ order, with the language as the last of
// them.
bool IsValueItem(int nItem)
{
    return nItem <= ITEM_LANGUAGE;
}
bool IsNumberItem(int nItem)
{
    return nItem == ITEM_BRIGHTNESS || nItem == ITEM_CONTRAST;
}

// A row of blanks with label and value placed; trailing blanks dropped so unchanged
// rows compare equal.
struct CRowBuilder
{
    std::string m_strRow;

    explicit CRowBuilder(int nCols) : m_strRow(static_cast<size_t>(nCols), ' ') {}
    // Clips twice: to nWidth, so a long label cannot run into the value, and to the row, so a
    // column outside it is skipped.
    void Put(int nCol, const std::string &strText, int nWidth)
    {
        for (int i = 0; i < nWidth && i < static_cast<int>(strText.size()); ++i) {
            if (nCol + i >= 0 && nCol + i < static_cast<int>(m_strRow.size()))
                m_strRow[static_cast<size_t>(nCol + i)] = strText[static_cast<size_t>(i)];
        }
    }
    std::string Text() const
    {
        size_t nEnd = m_strRow.find_last_not_of(' ');
        return nEnd == std::string::npos ? std::string() : m_strRow.substr(0, nEnd + 1);
    }
};

std::string StatusText(std::string strHint, int nCols)
{
    // One blank in front, so the PC's status highlight has room on the left.
    strHint.insert(strHint.begin(), ' ');
    // The cut counts the leading blank and leaves the last column free: with 20 columns at most 19
    // characters remain.
    if (static_cast<int>(strHint.size()) > nCols - 1)
        strHint.resize(static_cast<size_t>(nCols - 1));
    return strHint;
}

} // namespace

CDeviceModel::CDeviceModel(int nRows, int nCols) : m_nRows(nRows), m_nCols(nCols)
{
    // One slot per main menu item. List items store an index, so the 1 in the third slot means
    // "6500K". The input source is kept in m_nInput, not here.
    m_vecValues = {70, 50, 1, 0, 0, 0, 0};
}

// Resets navigation only; values and the chosen input survive from one session to the next.
void CDeviceModel::Start(int nConsoleMode)
{
    m_nMenu = nConsoleMode == Protocol::CONSOLE_MODE_TEST ? MENU_TEST : MENU_MAIN;
    m_nSelected = 0;
    m_nMainSelected = 0;
    m_nScroll = 0;
    m_bEditing = false;
}

std::string CDeviceModel::ValueText(int nItem) const
{
    if (IsNumberItem(nItem))
        return std::to_string(m_vecValues[static_cast<size_t>(nItem)]);
    CChoiceList choices = Choices(nItem);
    if (choices.m_nCount > 0)
        return choices.m_ppNames[m_vecValues[static_cast<size_t>(nItem)]];
    if (nItem == ITEM_INPUT_SOURCE)
        return INPUTS[m_nInput];
    return {};
}

int CDeviceModel::ItemCount() const
{
    switch (m_nMenu) {
    case MENU_INPUT:
        return INPUT_COUNT + 1; // and "Back"
    case MENU_INFO:
        return INFO_COUNT + 1;
    case MENU_TEST:
        // The pattern has no selectable rows; OnTestKey scrolls it by lines.
        return 0;
    default:
        return MAIN_ITEM_COUNT;
    }
}

int CDeviceModel::ListRows() const
{
    return m_nRows - 1;
}

// Spends spare rows on looks first and scrolls only when they run out. For the 7 main items, 11
// text rows give a free row above, a padding row at each end of the window and items from row 2; 9
// rows keep only the padding; 3 rows show 3 items without any.
CDeviceModel::CLayout CDeviceModel::Layout() const
{
    const int nCount = ItemCount();
    const int nTextRows = ListRows();
    CLayout layout;
    int nPad = 0;
    if (nTextRows >= nCount + 4)
        layout.m_nTop = 1, nPad = 1;
    else if (nTextRows >= nCount + 2)
        nPad = 1;
    layout.m_nVisible = std::min(nCount, nTextRows - layout.m_nTop - 2 * nPad);
    layout.m_nFirstRow = layout.m_nTop + nPad;
    layout.m_nWindowHeight = layout.m_nVisible + 2 * nPad;
    layout.m_nLeft = m_nCols >= 24 ? 1 : 0;
    layout.m_nWidth = m_nCols - 2 * layout.m_nLeft;
    // Leaves one blank column at the window's right edge. With 40 columns the window is 38 wide
    // from column 1, and the value takes columns 27 to 37.
    layout.m_nValueWidth = std::min(11, layout.m_nWidth / 2 - 1);
    layout.m_nValueCol = layout.m_nLeft + layout.m_nWidth - 1 - layout.m_nValueWidth;
    return layout;
}

void CDeviceModel::KeepSelectionVisible()
{
    int nVisible = Layout().m_nVisible;
    // Scrolls no further than needed. With 3 visible rows, scroll 0 and selection 4, the lower
    // bound is 2, so items 2 to 4 show. The bounds are in order only while at least one row is
    // visible.
    m_nScroll = std::clamp(m_nScroll, std::max(0, m_nSelected - nVisible + 1), m_nSelected);
}

// Only for value items: others have no choices, which would put the maximum at -1. Returns false
// at either end, so 100 stepped up stays 100 and the key counts as ignored.
bool CDeviceModel::Step(int nItem, int nDelta)
{
    int &nValue = m_vecValues[static_cast<size_t>(nItem)];
    int nMax = IsNumberItem(nItem) ? 100 : Choices(nItem).m_nCount - 1;
    int nNew = std::clamp(nValue + (IsNumberItem(nItem) ? nDelta * LEVEL_STEP : nDelta), 0, nMax);
    if (nNew == nValue)
        return false;
    nValue = nNew;
    return true;
}

int CDeviceModel::OnKey(uint8_t nUsage)
{
    // Folded into Return here so that neither handler needs a case for it.
    if (nUsage == USAGE_KEYPAD_ENTER)
        nUsage = USAGE_RETURN;
    return m_nMenu == MENU_TEST ? OnTestKey(nUsage) : OnMenuKey(nUsage);
}

int CDeviceModel::OnMenuKey(uint8_t nUsage)
{
    const int nCount = ItemCount();
    switch (nUsage) {
    case USAGE_UP:
    case USAGE_DOWN: {
        // The selection must stay put while editing, because Escape writes the old value back to
        // the selected item.
        if (m_bEditing)
            return KEY_IGNORED;
        int nNew = std::clamp(m_nSelected + (nUsage == USAGE_DOWN ? 1 : -1), 0, nCount - 1);
        if (nNew == m_nSelected)
            return KEY_IGNORED;
        m_nSelected = nNew;
        KeepSelectionVisible();
        return KEY_CHANGED;
    }
    case USAGE_LEFT:
    case USAGE_RIGHT:
        // Works with or without edit mode; editing only locks the selection and lets Escape undo.
        if (m_nMenu == MENU_MAIN && IsValueItem(m_nSelected))
            return Step(m_nSelected, nUsage == USAGE_RIGHT ? 1 : -1) ? KEY_CHANGED : KEY_IGNORED;
        return KEY_IGNORED;
    case USAGE_RETURN:
        if (m_nMenu == MENU_MAIN) {
            if (IsValueItem(m_nSelected)) {
                m_bEditing = !m_bEditing;
                // Also runs when editing ends, where it is harmless. Brightness 70 raised to 80 in
                // edit mode returns to 70 on Escape, but stays 80 after a second Return.
                m_nValueBeforeEdit = m_vecValues[static_cast<size_t>(m_nSelected)];
                return KEY_CHANGED;
            }
            if (m_nSelected == ITEM_EXIT)
                return KEY_EXIT;
            m_nMainSelected = m_nSelected;
            m_nMenu = m_nSelected == ITEM_INPUT_SOURCE ? MENU_INPUT : MENU_INFO;
            // The input list opens on the active input, which may lie below the visible rows,
            // hence the scroll update that follows.
            m_nSelected = m_nMenu == MENU_INPUT ? m_nInput : 0;
            m_nScroll = 0;
            KeepSelectionVisible();
            return KEY_CHANGED;
        }
        // Rows before "Back": information rows do nothing, and choosing the active input again
        // changes nothing.
        if (m_nSelected < nCount - 1) {
            if (m_nMenu != MENU_INPUT || m_nInput == m_nSelected)
                return KEY_IGNORED;
            m_nInput = m_nSelected;
            return KEY_CHANGED;
        }
        [[fallthrough]]; // "Back"
    case USAGE_ESCAPE:
        if (m_bEditing) {
            m_vecValues[static_cast<size_t>(m_nSelected)] = m_nValueBeforeEdit;
            m_bEditing = false;
            return KEY_CHANGED;
        }
        if (m_nMenu == MENU_MAIN)
            return KEY_EXIT;
        // Returns to the item that opened the submenu. m_nMenu must be set before
        // KeepSelectionVisible, since Layout depends on the item count of the current menu.
        m_nMenu = MENU_MAIN;
        m_nSelected = m_nMainSelected;
        m_nScroll = 0;
        KeepSelectionVisible();
        return KEY_CHANGED;
    default:
        return KEY_IGNORED;
    }
}

// Test pattern: every byte 0x20..0xFF, then one row in each colour pair.
namespace {
constexpr int PATTERN_FIRST = 0x20;
constexpr int PATTERN_BYTES = 0x100 - PATTERN_FIRST;
constexpr int COLOUR_ROWS = 4;
} // namespace

int CDeviceModel::OnTestKey(uint8_t nUsage)
{
    int nPerRow = std::min(32, m_nCols);
    // Rounds up so a partial last line counts: 32 per row gives 7 lines, 30 per row gives 8, the
    // last with 14 bytes.
    int nLines = (PATTERN_BYTES + nPerRow - 1) / nPerRow;
    // The extra 1 keeps a blank row between the pattern and the colour rows. With 9 text rows, 4
    // pattern lines show and the scroll stops at 3 of 7 lines.
    int nShown = ListRows() - COLOUR_ROWS - 1;
    switch (nUsage) {
    case USAGE_UP:
    case USAGE_DOWN: {
        int nNew = std::clamp(m_nScroll + (nUsage == USAGE_DOWN ? 1 : -1), 0, std::max(0, nLines - nShown));
        if (nNew == m_nScroll)
            return KEY_IGNORED;
        m_nScroll = nNew;
        return KEY_CHANGED;
    }
    case USAGE_RETURN:
    case USAGE_ESCAPE:
        return KEY_EXIT;
    default:
        return KEY_IGNORED;
    }
}

CScreen CDeviceModel::Render() const
{
    CScreen screen;
    // Rows that the renderers leave untouched stay empty strings.
    screen.m_vecRows.assign(static_cast<size_t>(ListRows()), std::string());
    if (m_nMenu == MENU_TEST)
        RenderTest(screen);
    else
        RenderList(screen);
    return screen;
}

void CDeviceModel::RenderList(CScreen &screen) const
{
    const int nCount = ItemCount();
    const CLayout layout = Layout();
    const int nLeft = layout.m_nLeft, nWidth = layout.m_nWidth;
    const int nValueWidth = layout.m_nValueWidth, nValueCol = layout.m_nValueCol;
    const int nLabelCol = nLeft + 1;
    const int nFirstRow = layout.m_nFirstRow, nVisible = layout.m_nVisible, nScroll = m_nScroll;

    screen.m_window = {layout.m_nTop, nLeft, layout.m_nWindowHeight, nWidth};
    for (int i = 0; i < nVisible; ++i) {
        int nItem = nScroll + i;
        CRowBuilder row(m_nCols);
        std::string strLabel, strValue;
        if (m_nMenu == MENU_MAIN) {
            strLabel = MAIN_LABELS[nItem];
            strValue = nItem == ITEM_INFORMATION ? ">" : ValueText(nItem);
        } else if (nItem == nCount - 1) {
            strLabel = "Back";
        } else if (m_nMenu == MENU_INPUT) {
            strLabel = std::string(nItem == m_nInput ? "* " : "  ") + INPUTS[nItem];
        } else {
            strLabel = nItem == 0 ? "Firmware version" : "Serial number";
            strValue = nItem == 0 ? DEVICE_FIRMWARE_VERSION : DEVICE_SERIAL_NUMBER;
        }
        // Stops one column short of the value, so a cut label still has a gap after it.
        row.Put(nLabelCol, strLabel, nValueCol - 1 - nLabelCol);
        int nValueLen = std::min(nValueWidth, static_cast<int>(strValue.size()));
        // Right-aligns the value: "70" in a field of 11 starting at column 27 lands in columns 36
        // and 37.
        row.Put(nValueCol + nValueWidth - nValueLen, strValue, nValueLen);
        screen.m_vecRows[static_cast<size_t>(nFirstRow + i)] = row.Text();
    }
    // Converts the item index to a screen row; KeepSelectionVisible has kept it inside the window.
    const int nSelRow = nFirstRow + m_nSelected - nScroll;
    screen.m_select = {nSelRow, nLeft, 1, nWidth};
    if (m_bEditing)
        screen.m_second = {nSelRow, nValueCol, 1, nValueWidth};

    const char *pHint = "Esc back";
    if (m_nMenu == MENU_MAIN) {
        screen.m_strTitle = "Main menu";
        if (m_bEditing)
            pHint = "Left/Right change  Return done";
        else if (IsValueItem(m_nSelected))
            pHint = "Left/Right change  Return edit";
        else if (m_nSelected == ITEM_EXIT)
            pHint = "Return leaves the menu";
        else
            pHint = "Return opens  Esc exits";
    } else if (m_nMenu == MENU_INPUT) {
        screen.m_strTitle = "Input source";
        pHint = "Return selects  Esc back";
    } else {
        screen.m_strTitle = "Information";
    }
    screen.m_strStatus = StatusText(pHint, m_nCols);
}

void CDeviceModel::RenderTest(CScreen &screen) const
{
    const int nTextRows = ListRows();
    const int nPerRow = std::min(32, m_nCols);
    const int nShown = nTextRows - COLOUR_ROWS - 1;
    for (int i = 0; i < nShown; ++i) {
        // The scroll counts whole lines, so one step moves the first byte by nPerRow. Lines past
        // 0xFF come out empty.
        int nFirst = PATTERN_FIRST + (m_nScroll + i) * nPerRow;
        std::string strRow;
        for (int ch = nFirst; ch < nFirst + nPerRow && ch <= 0xFF; ++ch)
            strRow += static_cast<char>(ch);
        screen.m_vecRows[static_cast<size_t>(i)] = strRow;
    }
    const int nBlock = nTextRows - COLOUR_ROWS;
    screen.m_vecRows[static_cast<size_t>(nBlock)] = " Normal text";
    screen.m_vecRows[static_cast<size_t>(nBlock + 1)] = " Window area";
    screen.m_vecRows[static_cast<size_t>(nBlock + 2)] = " Selection";
    screen.m_vecRows[static_cast<size_t>(nBlock + 3)] = " Second highlight";
    // The window spans the last three colour rows, and the two highlights lie over its second and
    // third, so each label sits in the area it names.
    screen.m_window = {nBlock + 1, 0, 3, m_nCols};
    screen.m_select = {nBlock + 2, 0, 1, m_nCols};
    screen.m_second = {nBlock + 3, 0, 1, m_nCols};
    screen.m_strTitle = "Test pattern";
    screen.m_strStatus = StatusText("Status line  Up/Down scroll  Esc ends", m_nCols);
}
