#pragma once
// The console dialog without a device: the link engine on a port that takes every write
// and answers only when the test delivers, and a clock the test moves.

#include "console/deviceconfigdlg.h"
#include "engine/clock.h"
#include "engine/commlog.h"
#include "engine/linkengine.h"
#include "idlelinkhost.h"
#include "link/seriallink.h"
#include "platform/dcb.h"

#include <string>
#include <vector>

// Records each write; a write is answered "A" once the test calls Deliver.
class CAcceptingPort : public ISerialLink
{
public:
    int WriteText(const std::string &strText) override;
    std::string ReadText() override;
    int GetState() const override { return PORT_OPEN; }

    std::vector<std::string> m_vecWritten;
    std::string m_strPending;
};

struct CConsoleFixture
{
    CManualClock clock;
    CAcceptingPort port;
    CIdleHost host;
    CCommLog log{clock};
    CLinkEngine link{port, log, host};
    CDeviceConfigDlg dlg{0, CConsoleContext{link, clock, 18, 0xC0C0C0, 0}};

    // Presses and releases 'A' through the dialog's key handlers.
    void PressKey();
    // The device accepts what was written since the last call, so the queue moves on.
    void Deliver();
};
