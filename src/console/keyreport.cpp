#include "console/keyreport.h"

#include "console/vktousage.h"
#include "engine/clock.h"
#include "engine/protocol.h"

CKeyReport::CKeyReport(const IClock &clock) : m_clock(clock)
{
    Reset();
}

int32_t CKeyReport::Now() const
{
    return static_cast<int32_t>(m_clock.NowMs());
}

void CKeyReport::Reset()
{
    m_modifiers = 0;
    // Expiry times stay: a cleared slot or bit is not looked at.
    for (KeySlot &slot : m_slots)
        slot.usage = 0;
    m_bChanged = true;
}

void CKeyReport::KeyEvent(unsigned nMessage, unsigned nCode)
{
    if (nCode > 255)
        return;
    const bool bPress = nMessage == KeyMessage::Down;
    const uint8_t u = g_vkToUsage[nCode];

    if (u >= USAGE_FIRST_MODIFIER) {
        const int n = u - USAGE_FIRST_MODIFIER;
        if (bPress) {
            m_modifiers |= static_cast<uint8_t>(1u << n);
            m_modExpiry[n] = Now() + KEY_EXPIRY_MS;
        } else {
            m_modifiers &= static_cast<uint8_t>(~(1u << n));
        }
        m_bChanged = true;
        return;
    }

    // A key without usage (u == 0) matches the first empty slot: nothing changes, but
    // its press and its release each make the report due.
    for (KeySlot &slot : m_slots) {
        if (slot.usage == u) {
            if (bPress)
                slot.expiry = Now() + KEY_EXPIRY_MS;
            else
                slot.usage = 0;
            m_bChanged = true;
            return;
        }
    }
    if (!bPress)
        return;
    for (KeySlot &slot : m_slots) {
        if (slot.usage == 0) {
            slot.usage = u;
            slot.expiry = Now() + KEY_EXPIRY_MS;
            m_bChanged = true;
            return;
        }
    }
}

bool CKeyReport::BuildReport(uint8_t out[KEY_REPORT_BYTES])
{
    const int32_t nNow = Now();
    bool bSend = m_bChanged;

    for (int n = 0; n < 8; ++n) {
        const uint8_t bit = static_cast<uint8_t>(1u << n);
        if ((m_modifiers & bit) && nNow >= m_modExpiry[n]) {
            m_modifiers &= static_cast<uint8_t>(~bit);
            bSend = true;
        }
    }
    out[0] = m_modifiers;
    out[1] = 0;
    for (int i = 0; i < KEY_SLOT_COUNT; ++i) {
        KeySlot &slot = m_slots[i];
        if (slot.usage != 0 && slot.expiry > nNow) {
            out[2 + i] = slot.usage;
        } else {
            // An empty slot makes the report due too: with one key at a time there
            // always is one, so every accepted press and every release is sent.
            slot.usage = 0;
            out[2 + i] = 0;
            bSend = true;
        }
    }
    m_bChanged = false;
    return bSend;
}

std::string CKeyReport::WireText(const uint8_t report[KEY_REPORT_BYTES])
{
    return Protocol::KeyboardReport(report);
}
