/*
 * Turns detectable auto-repeat on for the application's X11 connection, if it has one, and off
 * again at the end if it was off before.
 */
#include "console/pressonlyrepeats.h"

#include "platform/keyrepeat.h"

#include <QGuiApplication>

CPressOnlyRepeats::CPressOnlyRepeats() : m_pConnection(X11Connection())
{
    if (m_pConnection)
        m_nBefore = SetDetectableAutoRepeat(m_pConnection, true);
}

CPressOnlyRepeats::~CPressOnlyRepeats()
{
    // Without a connection m_nBefore stays -1, so nothing is undone.
    if (m_nBefore == 0)
        SetDetectableAutoRepeat(m_pConnection, false);
}

void *CPressOnlyRepeats::X11Connection()
{
#if QT_CONFIG(xcb)
    if (auto *pX11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
        return pX11->connection();
#endif
    return nullptr;
}
