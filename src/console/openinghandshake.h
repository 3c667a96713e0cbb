#pragma once
// The console's opening handshake, over the link engine and without a window: the mode
// switch, up to three exit commands, then the console request and its size answer.
// Each request blocks in SendAndWait, whose loop may end the console meanwhile (a link
// error); the caller says so through isEnded and the handshake stops at once.

#include <functional>
#include <string>

class CLinkEngine;

struct CHandshakeResult
{
    bool bEnded = false;   // the console was ended while a request waited: no message of its own
    int nErrorId = 0;      // the message to end with (IDS_*), or 0 when the console may open
    std::string strDetail; // what went wrong, for the message's detail line
    int nRows = 0;
    int nCols = 0;
};

CHandshakeResult RunOpeningHandshake(CLinkEngine &link, int nMode, const std::function<bool()> &isEnded);
