#pragma once
// Opening a lost port again for the reconnector, the same in the window and in a scripted
// run: a local device at once, a network port on a thread of its own (a silent server holds
// an Open for seconds, and it is tried again every second), its end told to the
// reconnector from the event loop of pContext's thread.

#include "app/backgroundopen.h"

#include <functional>
#include <string>

class CReconnector;
class CSerialPort;
class QObject;

class CPortReopen
{
public:
    CPortReopen(CSerialPort &port, CReconnector &reconnect, QObject *pContext);

    // Asked before a local device is opened: empty, or why it must not be.
    std::function<std::string(const std::string &strPath)> m_fnRefusal;
    // What every open of the port for a console is followed by.
    std::function<void()> m_fnOpened;

    // What IReconnectHost::ReopenPort and CancelReopen do.
    int Reopen(std::string &strReason);
    void Cancel() { m_open.Cancel(); }

private:
    CSerialPort &m_port;
    CReconnector &m_reconnect;
    QObject *m_pContext;
    CBackgroundOpen m_open;
};
