#include "platform/keyrepeat.h"

// Windows marks a repeated WM_KEYDOWN itself (bit 30 of lParam, the key's previous state),
// and sends no WM_KEYUP between repeats.
int SetDetectableAutoRepeat(void *, bool)
{
    return -1;
}

int GetDetectableAutoRepeat(void *)
{
    return -1;
}
