/* Debian's qtbase source leaves out the non-free Wintab headers that the Windows platform plugin
   includes. This wrapper stands in for them over Wine's LGPL wintab.h, adding the two Wine-only
   macros that header expects. Used only when building Qt for Windows. */
#pragma once
#include <windows.h>
#ifndef WINELIB_NAME_AW
#ifdef UNICODE
#define WINELIB_NAME_AW(func) func##W
#else
#define WINELIB_NAME_AW(func) func##A
#endif
#endif
#ifndef DECL_WINELIB_TYPE_AW
#define DECL_WINELIB_TYPE_AW(type) typedef WINELIB_NAME_AW(type) type;
#endif
#ifndef API
#define API WINAPI
#endif
#include "wine_wintab.h"
