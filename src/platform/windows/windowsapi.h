#pragma once
// <windows.h> for the files that also see the port's own DCB. The platform's record of the
// same name is NATIVE_DCB here; the port's constants (Parity::Even, EventMask::RxFlag, ...)
// carry the values of the platform's macros, so a field copies across unchanged.
// Include this instead of <windows.h>, after nothing that includes <windows.h> itself.

#include "platform/dcb.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#define DCB NATIVE_DCB
#include <windows.h>
#undef DCB
