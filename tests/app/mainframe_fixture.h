#pragma once
// A main window on the offscreen platform with its settings file in a temporary
// folder, its message boxes recorded, and optionally Com1 mapped to a pseudo-terminal.

#include "app/mainframe.h"
#include "app/qttimersource.h"
#include "app/widgets/messagebox.h"
#include "ptypair.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

// Settings text that maps Com1 to a device path.
inline std::string MappedIni(const std::string &strDevice)
{
    return "[COM]\r\nPort=1\r\n[Devices]\r\nCom1=" + strDevice + "\r\n";
}

// Real: the process clock and Qt's timers. Manual: the test moves the clock (Clock()), and
// the reply time-outs come when it does.
enum class FixtureTime
{
    Real,
    Manual,
};

class CMainFrameFixture
{
public:
    // strIni: the settings file's text before start (empty: no file). strDirName: the start
    // of the program folder's name (a QTemporaryDir template without the XXXXXX).
    explicit CMainFrameFixture(const std::string &strIni = {}, bool bTestMenu = false,
                               const QString &strDirName = {}, FixtureTime time = FixtureTime::Real);
    CMainFrameFixture(const std::string &strIni, FixtureTime time)
        : CMainFrameFixture(strIni, false, {}, time)
    {
    }
    ~CMainFrameFixture();

    CMainFrame &Frame() { return *m_pFrame; }
    // The clock of FixtureTime::Manual.
    CManualClock &Clock() { return m_manualClock; }
    std::string IniPath() const;
    std::string ReadIni() const;
    std::string Dir() const { return m_dir.path().toStdString(); }
    // Creates the window (OnCreate).
    void Create();
    void Destroy();

    std::vector<CMessageBoxRequest> m_boxes;
    int m_nBoxAnswer = DialogResult::Ok;

private:
    QTemporaryDir m_dir;
    CSteadyClock m_clock;
    CQtTimerSource m_timers;
    CManualClock m_manualClock;
    std::unique_ptr<CMainFrame> m_pFrame;
    bool m_bTestMenu;
};
