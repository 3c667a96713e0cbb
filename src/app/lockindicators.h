#pragma once
// The keyboard's lock states for the status bar, where the window system tells them.

struct CLockStates
{
    bool bCaps = false;
    bool bNum = false;
    bool bScroll = false;
};

// false when the platform can't tell (Wayland, offscreen): the indicators stay greyed.
bool ReadLockStates(CLockStates &states);
