#pragma once
// The boot-keyboard report the console sends for the user's keys: one modifier
// byte, a reserved zero, six key usages. There is no timer; a key lives
// KEY_EXPIRY_MS from its last press and is dropped when the next report is built,
// so a lost release cannot leave a key stuck on the device.

#include <cstdint>
#include <string>

class IClock;

// Key messages as the encoder numbers them: Down is a press, any other a release. The
// values are Windows' WM_KEYDOWN and WM_KEYUP.
namespace KeyMessage {
inline constexpr unsigned Down = 0x100, Up = 0x101;
} // namespace KeyMessage

inline constexpr int32_t KEY_EXPIRY_MS = 500;
inline constexpr int KEY_REPORT_BYTES = 8;
inline constexpr int KEY_SLOT_COUNT = 6;

// A report is queued to await a reply: any reply line within this time completes it.
inline constexpr int KEY_REPORT_TIMEOUT_MS = 1000;

class CKeyReport
{
public:
    // clock: the process clock, the one that also stamps the log.
    explicit CKeyReport(const IClock &clock);

    // No modifiers and no keys; the next report is due.
    void Reset();
    // nCode: virtual-key code; codes above 255 change nothing.
    void KeyEvent(unsigned nMessage, unsigned nCode);
    // Fills the 8 report bytes; true when the report is to be sent.
    bool BuildReport(uint8_t out[KEY_REPORT_BYTES]);

    // "QZK" + 16 hex digits + CR LF: the line that carries a report.
    static std::string WireText(const uint8_t report[KEY_REPORT_BYTES]);

private:
    struct KeySlot
    {
        uint8_t usage = 0; // 0 = empty
        int32_t expiry = 0;
    };

    int32_t Now() const;

    const IClock &m_clock;
    uint8_t m_modifiers = 0;
    int32_t m_modExpiry[8] = {};
    KeySlot m_slots[KEY_SLOT_COUNT];
    bool m_bChanged = true;
};
