#pragma once
// A link host for tests whose engine never waits: no timer runs and nothing is pumped.

#include "engine/linkhost.h"

class CIdleHost : public ILinkHost
{
public:
    void SetReplyTimer(int) override {}
    void KillReplyTimer() override {}
    void PumpOneMessage() override {}
    void PostSerialRx() override {}
};
