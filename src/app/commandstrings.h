#pragma once
// The main window's commands: their numbers and their strings, each the status-bar prompt,
// a line break, and the tool tip. The numbers are the ones the command table always had.

#include <string>

enum : int
{
    ID_FILE_OPENLOG = 32770,
    ID_FILE_CLOSELOG = 32771,
    ID_SETTINGS = 32772,
    ID_CLEAR_SCREEN = 32773,
    ID_DEVICE_CONFIGURATION = 32776,
    ID_TESTMENU = 32778,
    ID_DEVICE_RECONNECT = 32779,
    ID_DEVICE_RELEASE = 32780,
    ID_DEVICE_RUNSCRIPT = 32781,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_VIEW_TOOLBAR = 59392,
    ID_VIEW_STATUS_BAR = 59393,
    ID_INDICATOR_CAPS = 59137,
    ID_INDICATOR_NUM = 59138,
    ID_INDICATOR_SCRL = 59139,
};

// The whole string of a command (or indicator); empty for an unknown number.
std::string LoadCommandString(int nId);

// The first or second line of a command string (prompt / tool tip).
std::string CommandPrompt(int nId);
std::string CommandToolTip(int nId);
