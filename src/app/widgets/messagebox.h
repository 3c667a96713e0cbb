#pragma once
// Every message box of the program goes through here: caption "Tolvane", the warning
// icon unless the call names another, owner the active modal dialog or the main
// window. Tests install a hook that records the box and gives the answer.

#include "console/dialogresult.h"

#include <functional>
#include <string>

class QWidget;

// The box's buttons and icon, with the values of Windows' MB_OK, MB_OKCANCEL, MB_YESNO,
// MB_ICONERROR, MB_ICONQUESTION, MB_ICONWARNING, MB_ICONINFORMATION and the masks of the
// two groups. A YesNo box answers DialogResult::Yes or No, with No the default.
namespace MsgBox {
inline constexpr unsigned Ok = 0x0000, OkCancel = 0x0001, YesNo = 0x0004;
inline constexpr unsigned IconError = 0x0010, IconQuestion = 0x0020, IconWarning = 0x0030,
                          IconInformation = 0x0040;
inline constexpr unsigned IconMask = 0x00F0, TypeMask = 0x000F;
} // namespace MsgBox

struct CMessageBoxRequest
{
    std::string strText;   // 8-bit text, shown as Windows-1252
    std::string strDetail; // shown beneath the text; may be empty
    unsigned nType = MsgBox::Ok;
};

// Text and detail are 8-bit strings of the program's code page.
int AfxMessageBox(const std::string &strText, unsigned nType = MsgBox::Ok, const std::string &strDetail = {});
int AfxMessageBox(int nStringId, unsigned nType = MsgBox::Ok);

// Tests: with a hook installed no dialog is shown; the hook's result is the answer.
using MessageBoxHook = std::function<int(const CMessageBoxRequest &)>;
void SetMessageBoxHook(MessageBoxHook hook);

// The main window registers itself as the fallback owner.
void SetMessageBoxOwner(QWidget *pOwner);
