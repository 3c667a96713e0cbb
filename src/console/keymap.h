#pragma once
// Turns a toolkit key event into the virtual-key code that g_vkToUsage is indexed
// by. The usages follow a German keyboard, so the physical key position decides, not
// the user's layout: the same key always sends the same usage, on Linux and Windows.

#include <QtCore/QString>
#include <QtCore/qnamespace.h>

enum class KeyPlatform
{
    Windows, // the set-1 scan code (bit 8: extended) and the Windows virtual-key code
    Xkb,     // the native scan code is the evdev code + 8 (xcb, wayland)
    None,    // no native codes (offscreen, synthetic events): use the Qt key
};

// Returned for a key without a virtual-key code; above 255, so it changes no key state.
inline constexpr int VK_NONE = 0x100;

// The platform for a QGuiApplication::platformName().
KeyPlatform KeyPlatformFromName(const QString &strPlatformName);

// 0..255, or VK_NONE. Falls back to the Qt key when the native code is 0.
int VirtualKeyFromEvent(int nQtKey, Qt::KeyboardModifiers mods, quint32 nNativeScanCode,
                        quint32 nNativeVirtualKey, KeyPlatform platform);

// The parts, for callers and tests that have only one of them; VK_NONE when unknown.
int VirtualKeyFromEvdev(unsigned nEvdevCode);
int VirtualKeyFromQtKey(int nQtKey, Qt::KeyboardModifiers mods);
