#pragma once
// The console of a run without a window: what the console dialog does for the device
// (the opening handshake, the screen commands, the closing sequence), with the screen
// kept as a model only. A script works it through IScriptTarget.

#include "console/devicescreen.h"
#include "console/openinghandshake.h"
#include "engine/consolelink.h"
#include "script/scripttarget.h"

#include <functional>
#include <string>

class CScriptConsole : public IConsoleLink, public IScreenHost, public IScriptTarget
{
public:
    // The colours a run without a window paints the device's default cells with: the
    // console's black text on the light grey of a dialog.
    static constexpr int32_t DEFAULT_TEXT = RgbColor(0, 0, 0);
    static constexpr int32_t DEFAULT_BACK = RgbColor(240, 240, 240);

    CScriptConsole(CLinkEngine &link, CCommLog &log, const IClock &clock);

    // The handshake, then the grid of the size the device answered.
    CHandshakeResult Open(int nMode);
    // The closing sequence: the exit command, unless the console has already ended.
    void Close();
    // The device went away: the console waits for it, keys wait with it.
    void DeviceLost();
    // The port is open again: the handshake again and a fresh grid. True when the console
    // runs on; a failed handshake ends it with its error.
    bool Resume();
    // Ends the console for a reason of the run's own, in its words; the link did not fail.
    void Fail(const std::string &strReason);
    // The message the link engine ended the console with (IDS_*), or 0.
    int ErrorId() const { return m_nErrorId; }

    // IConsoleLink
    void OnDeviceCommand(const std::string &strLine, std::string &strReply) override;
    void EndWithError(int nStringId) override;

    // IScreenHost
    std::string GetCaption() const override { return m_strCaption; }
    void SetCaption(const std::string &strBytes) override { m_strCaption = strBytes; }
    void EndConsole() override;

    // IScriptTarget
    const CDeviceScreen &Screen() const override { return m_screen; }
    std::string Title() const override { return m_strCaption; }
    CLinkEngine &Link() override { return m_link; }
    CCommLog &Log() override { return m_log; }
    const IClock &Clock() const override { return m_clock; }
    bool QueueKeyReport(const std::string &strText) override;
    State ConsoleState(std::string &strReason) const override;
    long LastDeviceLineMs() const override { return m_nLastLineMs; }
    int32_t DefaultTextColor() const override { return DEFAULT_TEXT; }
    int32_t DefaultBackColor() const override { return DEFAULT_BACK; }
    bool IsDeviceAway() const override { return m_bAway; }
    int Reconnects() const override { return m_nReturns; }

private:
    CHandshakeResult Handshake(const std::function<bool()> &isEnded);

    CLinkEngine &m_link;
    CCommLog &m_log;
    const IClock &m_clock;
    CDeviceScreen m_screen;
    std::string m_strCaption;
    State m_state = State::Open;
    int m_nErrorId = 0;
    std::string m_strFailure; // Fail's reason
    long m_nLastLineMs = -1;
    int m_nMode = 0;
    bool m_bAway = false;
    int m_nLosses = 0;
    int m_nReturns = 0;
    bool m_bResuming = false;
    bool m_bResumeAgain = false;
};
