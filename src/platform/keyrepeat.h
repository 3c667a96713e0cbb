#pragma once
// How the window system sends a held key's repeats. X11 sends each repeat as a release
// and a press with the same time stamp, which a client can tell from a real release only
// by looking ahead in its event queue, so the answer depends on when the events were read.
// With XKB's detectable autorepeat, asked for per connection, the server sends the repeats
// as presses alone and the one release when the key is let go. Windows and Wayland mark
// repeats themselves; there these calls do nothing.

// The state of detectable autorepeat on an X connection (an xcb_connection_t): 1 on, 0 off,
// -1 when it cannot be had (no connection, no XKB). SetDetectableAutoRepeat returns the
// state before the change.
int SetDetectableAutoRepeat(void *pXcbConnection, bool bOn);
int GetDetectableAutoRepeat(void *pXcbConnection);
