#pragma once
// What a modal dialog or message box ends with: the values of Windows' IDOK and IDCANCEL,
// which <windows.h> defines as macros of the same names and values.

#ifndef IDOK
enum : int
{
    IDOK = 1,
    IDCANCEL = 2,
};
#endif
