/*
 * Each write queues an answer, which Deliver passes to the link engine through ReadText.
 */
#include "console_fixture.h"

#include <utility>

int CAcceptingPort::WriteText(const std::string &strText)
{
    m_vecWritten.push_back(strText);
    m_strPending += "A\r\n";
    return 1;
}

std::string CAcceptingPort::ReadText()
{
    return std::exchange(m_strPending, {});
}

void CConsoleFixture::PressKey()
{
    dlg.OnKeyDown(0x41); // 'A'
    dlg.OnKeyUp(0x41);
}

void CConsoleFixture::Deliver()
{
    // Loops because an answer may release another write, which queues its own.
    while (!port.m_strPending.empty())
        link.OnSerialRx();
}
