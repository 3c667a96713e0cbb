#pragma once
// Every message box of the program goes through here: caption "Tolvane", the warning
// icon unless the call names another, owner the active modal dialog or the main
// window. Tests install a hook that records the box and gives the answer.

#include "console/dialogresult.h"

#include <functional>
#include <string>

class QWidget;

enum : unsigned
{
    MB_OK = 0x0000,
    MB_OKCANCEL = 0x0001,
    MB_ICONERROR = 0x0010,
    MB_ICONQUESTION = 0x0020,
    MB_ICONWARNING = 0x0030,
    MB_ICONINFORMATION = 0x0040,
    MB_ICONMASK = 0x00F0,
    MB_TYPEMASK = 0x000F,
};

struct CMessageBoxRequest
{
    std::string strText;   // 8-bit text, shown as Windows-1252
    std::string strDetail; // shown beneath the text; may be empty
    unsigned nType = MB_OK;
};

// Text and detail are 8-bit strings of the program's code page.
int AfxMessageBox(const std::string &strText, unsigned nType = MB_OK, const std::string &strDetail = {});
int AfxMessageBox(int nStringId, unsigned nType = MB_OK);

// Tests: with a hook installed no dialog is shown; the hook's result is the answer.
using MessageBoxHook = std::function<int(const CMessageBoxRequest &)>;
void SetMessageBoxHook(MessageBoxHook hook);

// The main window registers itself as the fallback owner.
void SetMessageBoxOwner(QWidget *pOwner);
