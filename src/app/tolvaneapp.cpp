/*
 * Gives the application its name, version and icon, then builds the main window around the clock
 * and timers it owns.
 */
#include "app/tolvaneapp.h"

#include "app/commandline.h"
#include "app/mainframe.h"
#include "app/toolbarimages.h"

CTolvaneApp::CTolvaneApp(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Tolvane"));
    setApplicationVersion(QStringLiteral(TOLVANE_VERSION));
    setDesktopFileName(QStringLiteral("tolvane"));
    setWindowIcon(ProgramIcon());
}

bool CTolvaneApp::InitInstance(const std::vector<std::string> &args)
{
    m_bTestMenu = false;
    // Parsed before the frame is built, because the frame's constructor takes the result.
    m_bTestMenu = ParseTestMenuSwitch(args);

    auto *pFrame = new CMainFrame(m_clock, m_timers, m_bTestMenu, applicationFilePath().toStdString());
    // Closing the window deletes it, so the pointer is not kept.
    pFrame->setAttribute(Qt::WA_DeleteOnClose);
    pFrame->OnCreate();
    pFrame->showMaximized();
    return true;
}
