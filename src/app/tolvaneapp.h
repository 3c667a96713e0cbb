#pragma once
// The application object: parses the command line, creates the main window and shows
// it maximized. Qt sees no arguments of the user's, so its own options change nothing.

#include "app/qttimersource.h"
#include "engine/clock.h"

#include <QApplication>

#include <string>
#include <vector>

class CTolvaneApp : public QApplication
{
    Q_OBJECT
public:
    CTolvaneApp(int &argc, char **argv);

    // false when the main window cannot be created; the program then ends silently.
    bool InitInstance(const std::vector<std::string> &args);

    bool m_bTestMenu = false;

private:
    CSteadyClock m_clock; // the process clock: starts with the program
    CQtTimerSource m_timers;
};
