#pragma once
// The program's numbered user texts. Numbers are kept so that code and messages
// can be matched with the command and string tables.

#include <string>

enum : int
{
    IDR_MAINFRAME = 130,
    IDS_APP_TITLE = 57344,
    AFX_IDS_IDLEMESSAGE = 57345,
    ID_FILE_OPENLOG = 32770,
    ID_FILE_CLOSELOG = 32771,
    ID_SETTINGS = 32772,
    ID_CLEAR_SCREEN = 32773,
    ID_DEVICE_CONFIGURATION = 32776,
    ID_TESTMENU = 32778,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_VIEW_TOOLBAR = 59392,
    ID_VIEW_STATUS_BAR = 59393,
    ID_INDICATOR_CAPS = 59137,
    ID_INDICATOR_NUM = 59138,
    ID_INDICATOR_SCRL = 59139,
    IDS_SETTINGS = 61203,
    IDS_OPEN_FAILED = 61204,
    IDS_NO_CONNECTION = 61206,
    IDS_BAD_SIZE_ANSWER = 61207,
    IDS_CANT_OPEN_COM = 61208,
    IDS_INVALID_CONFIG = 61209,
    IDS_TESTMENU = 61212,
    IDS_COMM_ERRORS = 61213,
};

// The text of a string number; empty for an unknown number. Command strings hold
// the status-bar prompt, a line break, and the tool tip.
std::string LoadString(int nId);

// The first or second line of a command string (prompt / tool tip).
std::string CommandPrompt(int nId);
std::string CommandToolTip(int nId);
