#pragma once
// A main window on the offscreen platform with its settings file in a temporary
// folder, its message boxes recorded, and optionally Com1 mapped to a pseudo-terminal.

#include "app/mainframe.h"
#include "app/messagebox.h"

#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

// Settings text that maps Com1 to a device path.
inline std::string MappedIni(const std::string &strDevice)
{
    return "[COM]\r\nPort=1\r\n[Devices]\r\nCom1=" + strDevice + "\r\n";
}

class CPtyPair
{
public:
    CPtyPair();
    ~CPtyPair();
    CPtyPair(const CPtyPair &) = delete;
    CPtyPair &operator=(const CPtyPair &) = delete;
    void CloseMaster();
    int Master() const { return m_fdMaster; }
    const std::string &SlavePath() const { return m_strSlave; }
    // Everything the program wrote, waiting up to nMs for at least one byte.
    std::string ReadMaster(int nMs = 200);
    void WriteMaster(const std::string &str);

private:
    int m_fdMaster = -1;
    int m_fdSlave = -1;
    std::string m_strSlave;
};

class CMainFrameFixture
{
public:
    // strIni: the settings file's text before start (empty: no file).
    explicit CMainFrameFixture(const std::string &strIni = {}, bool bTestMenu = false);
    ~CMainFrameFixture();

    CMainFrame &Frame() { return *m_pFrame; }
    std::string IniPath() const;
    std::string ReadIni() const;
    std::string Dir() const { return m_dir.path().toStdString(); }
    // Creates the window (OnCreate).
    void Create();
    void Destroy();

    std::vector<CMessageBoxRequest> m_boxes;
    int m_nBoxAnswer = IDOK;

private:
    QTemporaryDir m_dir;
    CSteadyClock m_clock;
    std::unique_ptr<CMainFrame> m_pFrame;
    bool m_bTestMenu;
};

// Runs the event loop until bCond() holds or nMs pass; returns bCond().
template <typename F> bool WaitFor(F bCond, int nMs = 3000);

#include <QCoreApplication>
#include <QDeadlineTimer>

template <typename F> bool WaitFor(F bCond, int nMs)
{
    QDeadlineTimer deadline(nMs);
    while (!bCond() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return bCond();
}
