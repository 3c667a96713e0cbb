/*
 * Maps command numbers to their texts. LoadCommandString looks a number up in one constant table,
 * and CommandPrompt and CommandToolTip cut its result at the line break through Line. An unknown
 * number gives an empty string all the way through, not an error.
 */
#include "app/commandstrings.h"

#include <map>

namespace {

const std::map<int, std::string> &Table()
{
    // Built on the first call and kept until the program ends, so callers may hold the returned
    // reference.
    static const std::map<int, std::string> table = {
        {ID_FILE_OPENLOG, "Open a communications log file\nOpen Log"},
        {ID_FILE_CLOSELOG, "Close communications log file\nClose Log"},
        {ID_SETTINGS, "Various settings\nSettings"},
        {ID_CLEAR_SCREEN, "Clear Screen\nClear Screen"},
        {ID_DEVICE_CONFIGURATION, "Device Configuration\nDevice Configuration"},
        {ID_TESTMENU, "Testmenu\nTestmenu"},
        {ID_DEVICE_RECONNECT, "Look for the device that went away now\nReconnect now"},
        {ID_DEVICE_RELEASE, "Close the port and stop waiting for the device\nRelease port"},
        {ID_DEVICE_RUNSCRIPT, "Run a Lua script in the device console\nRun Script"},
        {ID_APP_ABOUT, "Display program information, version number and copyright\nAbout"},
        {ID_APP_EXIT, "Quit the application\nExit"},
        {ID_VIEW_TOOLBAR, "Show or hide the toolbar\nToggle ToolBar"},
        {ID_VIEW_STATUS_BAR, "Show or hide the status bar\nToggle StatusBar"},
        {ID_INDICATOR_CAPS, "CAP"},
        {ID_INDICATOR_NUM, "NUM"},
        {ID_INDICATOR_SCRL, "SCRL"},
        // The system menu's prompts: the window manager owns that menu, so they are kept
        // for the record only.
        {61184, "Change the window size"},
        {61185, "Change the window position"},
        {61186, "Reduce the window to an icon"},
        {61187, "Enlarge the window to full size"},
        {61190, "Close the active window and prompts to save the documents"},
        {61202, "Restore the window to normal size"},
    };
    return table;
}

// Splits at the first line break: "Quit the application\nExit" breaks at index 20, so the prompt
// is characters 0 to 19 and the tool tip starts at 21. A text without a break, such as "CAP", is
// all prompt and has an empty tool tip.
std::string Line(int nId, bool bSecond)
{
    const std::string str = LoadCommandString(nId);
    const auto nBreak = str.find('\n');
    if (nBreak == std::string::npos)
        return bSecond ? std::string() : str;
    return bSecond ? str.substr(nBreak + 1) : str.substr(0, nBreak);
}

} // namespace

std::string LoadCommandString(int nId)
{
    const auto it = Table().find(nId);
    return it == Table().end() ? std::string() : it->second;
}

std::string CommandPrompt(int nId)
{
    return Line(nId, false);
}

std::string CommandToolTip(int nId)
{
    return Line(nId, true);
}
