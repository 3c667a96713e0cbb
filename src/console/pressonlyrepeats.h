#pragma once
// While it lives, a held key repeats as presses alone on this program's display connection,
// which the console's key-down latch ignores: X11's release/press pairs for a repeat can
// otherwise only be told from real keys when both were read at once. Elsewhere the
// platform marks repeats itself and this does nothing.

class CPressOnlyRepeats
{
public:
    CPressOnlyRepeats();
    ~CPressOnlyRepeats(); // back to what the connection had before
    CPressOnlyRepeats(const CPressOnlyRepeats &) = delete;
    CPressOnlyRepeats &operator=(const CPressOnlyRepeats &) = delete;

    // The X connection of the application, or null when it has none.
    static void *X11Connection();

private:
    void *m_pConnection = nullptr;
    int m_nBefore = -1;
};
