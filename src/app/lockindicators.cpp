/*
 * Asks the X server's keyboard extension for the lock lights and unpacks their bits into the
 * caller's struct; in a build without X11, or without an X11 display, it returns false and leaves
 * the struct as it was.
 */
#include "app/lockindicators.h"

#include <QGuiApplication>

#ifdef TOLVANE_HAVE_X11
#include <X11/XKBlib.h>
#endif

bool ReadLockStates(CLockStates &states)
{
#ifdef TOLVANE_HAVE_X11
    auto *pX11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display *pDisplay = pX11 ? pX11->display() : nullptr;
    unsigned nState = 0;
    if (!pDisplay || XkbGetIndicatorState(pDisplay, XkbUseCoreKbd, &nState) != Success)
        return false;
    // The core keyboard's first three indicators are Caps, Num and Scroll Lock.
    states.bCaps = nState & 1U;
    states.bNum = nState & 2U;
    states.bScroll = nState & 4U;
    return true;
#else
    (void)states;
    return false;
#endif
}
