#pragma once
// Opens the port while the window stays alive. A network port's Open looks up a name,
// connects and waits for the server for up to 5 s: it runs on a thread of its own while a
// small modal box says where it connects, with a Cancel button that ends the wait.

#include <string>

class CSerialPort;
class QWidget;

struct COpenResult
{
    int nResult = 0;         // Open's result
    bool bCancelled = false; // the user pressed Cancel
};

COpenResult OpenPortWithCancel(CSerialPort &port, const std::string &strWhere, QWidget *pParent);
