#pragma once
// The program's numbered user texts: titles and the messages the link and the console
// report. Numbers are kept so that code and messages can be matched with the string table.
// The main window's commands have their own table (app/commandstrings.h).

#include <string>

enum : int
{
    IDR_MAINFRAME = 130,
    IDS_APP_TITLE = 57344,
    AFX_IDS_IDLEMESSAGE = 57345,
    IDS_SETTINGS = 61203,
    IDS_OPEN_FAILED = 61204,
    IDS_NO_CONNECTION = 61206,
    IDS_BAD_SIZE_ANSWER = 61207,
    IDS_CANT_OPEN_COM = 61208,
    IDS_INVALID_CONFIG = 61209,
    IDS_TESTMENU = 61212,
    IDS_COMM_ERRORS = 61213,
};

// The text of a string number; empty for an unknown number (LoadString).
std::string LoadText(int nId);
