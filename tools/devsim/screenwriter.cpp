/*
 * Builds the screen command lines and works out which of them a new picture needs. Full clears and
 * sends the whole picture; Update compares with m_shown, the picture last turned into lines, and
 * sends the differences. Both replace m_shown as soon as the lines are built, so the caller must
 * send all of them in order, or later updates start from a picture the PC does not have.
 */
#include "screenwriter.h"

#include "engine/protocol.h"

#include <cstdio>

namespace {

std::string Command(char chLetter)
{
    return std::string(Protocol::PREFIX) + chLetter;
}

// The width of two is a minimum: 5 becomes "05", but 100 would take three characters and shift the
// fields after it, so values must stay within 0..99.
std::string Fields(char chLetter, std::initializer_list<int> fields)
{
    std::string str = Command(chLetter);
    for (int n : fields) {
        char sz[8];
        std::snprintf(sz, sizeof sz, "%02d", n);
        str += sz;
    }
    return str;
}

// A and B take a length only; a removed highlight keeps its place with length 0.
std::string Highlight(char chLetter, const CArea &area)
{
    // An area with height 0 may still carry a width, so the length is forced to 0 for anything
    // IsEmpty reports.
    return Fields(chLetter, {area.m_nRow, area.m_nCol, area.IsEmpty() ? 0 : area.m_nWidth});
}

} // namespace

std::string ClearCommand()
{
    return Command(Protocol::CMD_CLEAR);
}
std::string ShowCommand()
{
    return Command(Protocol::CMD_SHOW);
}
std::string ExitScreenCommand()
{
    return Command(Protocol::CMD_EXIT);
}

std::string TextCommand(int nRow, const std::string &strText)
{
    return Fields(Protocol::CMD_TEXT, {nRow}) + strText;
}

std::string WindowCommand(const CArea &area)
{
    // Height goes before width, unlike the order in which a highlight's single length might
    // suggest.
    return Fields(Protocol::CMD_WINDOW, {area.m_nRow, area.m_nCol, area.m_nHeight, area.m_nWidth});
}

std::string SelectCommand(const CArea &area)
{
    return Highlight(Protocol::CMD_SELECT, area);
}
std::string SecondCommand(const CArea &area)
{
    return Highlight(Protocol::CMD_SECOND, area);
}

std::vector<std::string> CScreenWriter::Full(const CScreen &screen)
{
    std::vector<std::string> vecLines{ClearCommand(), TextCommand(Protocol::ROW_TITLE, screen.m_strTitle)};
    for (size_t i = 0; i < screen.m_vecRows.size(); ++i) {
        // Blank rows can be left out because the clear command at the front has already emptied
        // them.
        if (screen.m_vecRows[i].find_first_not_of(' ') != std::string::npos)
            vecLines.push_back(TextCommand(static_cast<int>(i), screen.m_vecRows[i]));
    }
    vecLines.push_back(TextCommand(Protocol::ROW_STATUS, screen.m_strStatus));
    vecLines.push_back(WindowCommand(screen.m_window));
    vecLines.push_back(SelectCommand(screen.m_select));
    if (!screen.m_second.IsEmpty())
        vecLines.push_back(SecondCommand(screen.m_second));
    vecLines.push_back(ShowCommand());
    m_shown = screen;
    return vecLines;
}

std::vector<std::string> CScreenWriter::Update(const CScreen &screen)
{
    std::vector<std::string> vecLines;
    if (screen.m_strTitle != m_shown.m_strTitle)
        vecLines.push_back(TextCommand(Protocol::ROW_TITLE, screen.m_strTitle));
    for (size_t i = 0; i < screen.m_vecRows.size(); ++i) {
        // A row that has become blank is sent here, unlike in Full: there is no clear, so its
        // spaces must overwrite the old text.
        if (i >= m_shown.m_vecRows.size() || screen.m_vecRows[i] != m_shown.m_vecRows[i])
            vecLines.push_back(TextCommand(static_cast<int>(i), screen.m_vecRows[i]));
    }
    if (screen.m_strStatus != m_shown.m_strStatus)
        vecLines.push_back(TextCommand(Protocol::ROW_STATUS, screen.m_strStatus));

    // The PC repaints a removed second highlight in normal colours, which punches a
    // hole into the window area; repaint the window and the selection over it.
    bool bSecondGone = !m_shown.m_second.IsEmpty() && screen.m_second != m_shown.m_second;
    // bSecondGone also covers a highlight that moved. Going from row 3 to row 4 sends a length of
    // 0 at the old place, then the window, the selection and the highlight at row 4.
    if (screen.m_window != m_shown.m_window || bSecondGone) {
        if (bSecondGone)
            vecLines.push_back(SecondCommand(CArea{m_shown.m_second.m_nRow, m_shown.m_second.m_nCol, 0, 0}));
        vecLines.push_back(WindowCommand(screen.m_window));
        vecLines.push_back(SelectCommand(screen.m_select));
        if (!screen.m_second.IsEmpty())
            vecLines.push_back(SecondCommand(screen.m_second));
    } else {
        // The window is unchanged here and no second highlight was taken away, so each highlight
        // can be sent by itself. A second highlight that differs is one that has just appeared.
        if (screen.m_select != m_shown.m_select)
            vecLines.push_back(SelectCommand(screen.m_select));
        if (screen.m_second != m_shown.m_second)
            vecLines.push_back(SecondCommand(screen.m_second));
    }
    // The show command closes a batch of changes; an unchanged picture yields no lines at all.
    if (!vecLines.empty())
        vecLines.push_back(ShowCommand());
    m_shown = screen;
    return vecLines;
}
