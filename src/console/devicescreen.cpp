/*
 * Turns each line the device sends into changes of the character grid and a one-character reply.
 * OnDeviceCommand picks a handler by the letter after the prefix; the handlers read fixed-width
 * number fields, refuse what does not fit, and paint cells through the grid. Three remembered
 * rectangles let an area that moves give its old cells back their former colours. The title is
 * only stored when it arrives and reaches the host with the show command. After the grid is
 * rebuilt, the owner calls InitColors and ResetAreas before more lines are handled.
 */
#include "console/devicescreen.h"

#include "engine/protocol.h"

namespace {

constexpr int32_t BLACK = RgbColor(0, 0, 0);
constexpr int32_t WHITE = RgbColor(255, 255, 255);
constexpr int32_t LIGHT_BLUE = RgbColor(153, 153, 255);
constexpr int32_t BLUE = RgbColor(85, 85, 255);

// Each field is two digits; positions count from the command letter.
constexpr size_t FIELD_DIGITS = 2;
// The letter is at 0 and the row's two digits at 1 and 2, so the text begins at 3.
constexpr size_t TEXT_START = 3;

// An empty text counts as blank too, so OnText never computes a span from npos.
bool IsAllBlank(std::string_view str)
{
    return str.find_first_not_of(' ') == std::string_view::npos;
}

} // namespace

CDeviceScreen::CDeviceScreen(int nLetterSize, IScreenHost &host) : m_grid(nLetterSize), m_host(host)
{
    InitColors(CELL_COLOR_DEFAULT);
}

// Sets only the colours used by later commands; cells already painted keep theirs until something
// repaints them.
void CDeviceScreen::InitColors(int32_t crBack)
{
    m_crNormalText = BLACK;
    m_crNormalBack = crBack;
    m_crSecondText = BLACK;
    m_crSecondBack = LIGHT_BLUE;
    m_crSelectText = WHITE;
    m_crSelectBack = BLUE;
    m_crWindowText = BLACK;
    m_crWindowBack = LIGHT_BLUE;
    m_crStatusText = BLACK;
    m_crStatusBack = LIGHT_BLUE;
}

// Forgets the areas without repainting, because their coordinates belong to the previous grid and
// might lie outside the new one.
void CDeviceScreen::ResetAreas()
{
    SetRectEmpty(m_rcWindow);
    SetRectEmpty(m_rcSecond);
    SetRectEmpty(m_rcSelect);
    m_strTitle.clear();
}

void CDeviceScreen::OnDeviceCommand(const std::string &strLine, std::string &strReply)
{
    strReply = Protocol::REPLY_UNKNOWN;
    // The extra character guarantees that a command letter exists for strArgs[0]. A foreign line
    // or an unlisted letter keeps the unknown reply set above.
    if (strLine.size() < Protocol::PREFIX.size() + 1 ||
        strLine.compare(0, Protocol::PREFIX.size(), Protocol::PREFIX) != 0)
        return;
    // A view, not a copy: every line passes here.
    const std::string_view strArgs = std::string_view(strLine).substr(Protocol::PREFIX.size());

    switch (strArgs[0]) {
    case Protocol::CMD_CLEAR:
        // Clearing wipes the highlights, so the areas are emptied with it; otherwise the next move
        // would repaint old cells over new content. The title survives.
        m_grid.Clear(m_crNormalText, m_crNormalBack);
        SetRectEmpty(m_rcWindow);
        SetRectEmpty(m_rcSecond);
        SetRectEmpty(m_rcSelect);
        strReply = Protocol::REPLY_ACCEPTED;
        break;
    case Protocol::CMD_SHOW:
        OnShow();
        strReply = Protocol::REPLY_ACCEPTED;
        break;
    case Protocol::CMD_EXIT:
        m_host.EndConsole();
        strReply = Protocol::REPLY_ACCEPTED;
        break;
    case Protocol::CMD_TEXT:
        strReply = OnText(strArgs);
        break;
    case Protocol::CMD_WINDOW:
        strReply = OnWindow(strArgs);
        break;
    case Protocol::CMD_SELECT:
        // The selection lies inside the window area: its old cells go back to window colours.
        strReply =
            OnHighlight(strArgs, m_rcSelect, m_crWindowText, m_crWindowBack, m_crSelectText, m_crSelectBack);
        break;
    case Protocol::CMD_SECOND:
        strReply =
            OnHighlight(strArgs, m_rcSecond, m_crNormalText, m_crNormalBack, m_crSecondText, m_crSecondBack);
        break;
    default:
        break;
    }
}

char CDeviceScreen::OnText(std::string_view strArgs)
{
    const int nRow = Protocol::ParseNumberField(strArgs, 1, FIELD_DIGITS);
    if (nRow < 0)
        return Protocol::REPLY_REFUSED;
    const std::string_view strText = strArgs.substr(TEXT_START);

    // Title and status line are tested first, so they never address a text row.
    if (nRow == Protocol::ROW_TITLE) {
        // Copied, since the view ends with the line; the caption changes at the next show.
        m_strTitle = strText;
        return Protocol::REPLY_ACCEPTED;
    }
    if (nRow == Protocol::ROW_STATUS) {
        // With no rows the last row wraps to a huge unsigned value, which the grid rejects.
        const unsigned nLastRow = m_grid.m_nRows - 1;
        // The grid gets a bare pointer. strText is the tail of a std::string, so a null follows
        // its last character; a view shortened at its end would lose that.
        m_grid.SetText(nLastRow, 0, m_grid.m_nCols, strText.data(), CELL_COLOR_KEEP, CELL_COLOR_KEEP);
        if (IsAllBlank(strText))
            return Protocol::REPLY_ACCEPTED;
        // One column of margin each side of the text. A text at column 0 or filling
        // the row leaves no room for it, and the grid then rejects the whole span.
        const unsigned n = static_cast<unsigned>(strText.size());
        const unsigned f = static_cast<unsigned>(strText.find_first_not_of(' '));
        // For two blanks and "Ready", n is 7 and f is 2: columns 1 to 7 are coloured, the text
        // being in 2 to 6. Trailing blanks count as text.
        m_grid.SetColors(nLastRow, f - 1, n - f + 2, m_crStatusText, m_crStatusBack);
        return Protocol::REPLY_ACCEPTED;
    }
    if (static_cast<unsigned>(nRow) >= m_grid.m_nRows)
        return Protocol::REPLY_REFUSED;
    m_grid.SetText(static_cast<unsigned>(nRow), 0, m_grid.m_nCols, strText.data(), CELL_COLOR_KEEP,
                   CELL_COLOR_KEEP);
    return Protocol::REPLY_ACCEPTED;
}

char CDeviceScreen::OnWindow(std::string_view strArgs)
{
    const int nTop = Protocol::ParseNumberField(strArgs, 1, FIELD_DIGITS);
    const int nLeft = Protocol::ParseNumberField(strArgs, 3, FIELD_DIGITS);
    const int nHeight = Protocol::ParseNumberField(strArgs, 5, FIELD_DIGITS);
    const int nWidth = Protocol::ParseNumberField(strArgs, 7, FIELD_DIGITS);
    if (nTop < 0 || nLeft < 0 || nHeight < 0 || nWidth < 0)
        return Protocol::REPLY_REFUSED;

    GridRect rcNew;
    // Right and bottom are exclusive: top 2, left 5, height 4, width 10 cover rows 2 to 5 and
    // columns 5 to 14.
    SetRect(rcNew, nLeft, nTop, nLeft + nWidth, nTop + nHeight);
    if (!MoveArea(m_rcWindow, rcNew, m_crNormalText, m_crNormalBack, m_crWindowText, m_crWindowBack))
        return Protocol::REPLY_REFUSED;
    if (IsRectEmpty(rcNew))
        SetRectEmpty(m_rcSelect); // no window area, so no selection in it either
    return Protocol::REPLY_ACCEPTED;
}

char CDeviceScreen::OnHighlight(std::string_view strArgs, GridRect &rcArea, int32_t crOldText,
                                int32_t crOldBack, int32_t crNewText, int32_t crNewBack)
{
    const int nRow = Protocol::ParseNumberField(strArgs, 1, FIELD_DIGITS);
    const int nCol = Protocol::ParseNumberField(strArgs, 3, FIELD_DIGITS);
    const int nLength = Protocol::ParseNumberField(strArgs, 5, FIELD_DIGITS);
    if (nRow < 0 || nCol < 0 || nLength < 0)
        return Protocol::REPLY_REFUSED;

    GridRect rcNew;
    // A length of 0 gives an empty rectangle, so MoveArea removes the old highlight and paints no
    // new one.
    SetRect(rcNew, nCol, nRow, nCol + nLength, nRow + 1);
    return MoveArea(rcArea, rcNew, crOldText, crOldBack, crNewText, crNewBack) ? Protocol::REPLY_ACCEPTED
                                                                               : Protocol::REPLY_REFUSED;
}

bool CDeviceScreen::MoveArea(GridRect &rcArea, const GridRect &rcNew, int32_t crOldText, int32_t crOldBack,
                             int32_t crNewText, int32_t crNewBack)
{
    // Checked before any painting, so a refused move leaves both the cells and the remembered area
    // as they were.
    if (static_cast<unsigned>(rcNew.bottom) > m_grid.m_nRows ||
        static_cast<unsigned>(rcNew.right) > m_grid.m_nCols)
        return false;
    // Old cells first: in a move from columns 2-5 to 4-7, the reverse order would wipe the new
    // colours from 4 and 5.
    if (!IsRectEmpty(rcArea))
        PaintRect(rcArea, crOldText, crOldBack);
    if (!IsRectEmpty(rcNew))
        PaintRect(rcNew, crNewText, crNewBack);
    rcArea = rcNew;
    return true;
}

void CDeviceScreen::OnShow()
{
    if (m_host.GetCaption() != m_strTitle)
        m_host.SetCaption(m_strTitle);
    m_grid.Refresh();
    // Comes last, because the host reads the current selection rectangle during this call.
    m_host.ScreenShown();
}

// Callers pass non-empty rectangles that MoveArea has checked against the grid, so the casts never
// see a negative value.
void CDeviceScreen::PaintRect(const GridRect &rc, int32_t crText, int32_t crBack)
{
    for (int nRow = rc.top; nRow < rc.bottom; ++nRow)
        m_grid.SetColors(static_cast<unsigned>(nRow), static_cast<unsigned>(rc.left),
                         static_cast<unsigned>(rc.right - rc.left), crText, crBack);
}
