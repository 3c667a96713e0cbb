#pragma once
// The JUnit XML report CI servers read: one test suite for the script, one test case per
// check (a failed one with its message and the screen at that moment), and one more with
// an error element when the script could not run to its end.

#include "script/scriptengine.h"

#include <string>
#include <vector>

struct CJUnitRun
{
    std::string strSuite;     // the script's name as messages give it
    std::string strHostname;  // the station, for dashboards that gather many
    std::string strTimestamp; // ISO 8601, when the run began
    double dSeconds = 0;
    std::vector<CScriptCheck> vecChecks;
    long nStartMs = 0;          // the clock at the start, so each case gets its own time
    CScriptResult result;       // an end other than Finished and CheckFailed is an error case
    std::string strErrorScreen; // the screen at that end, when there was one
};

// The report as text (UTF-8).
std::string JUnitReportText(const CJUnitRun &run);

// Writes the report; false with strError (naming the file) when it cannot be written.
bool WriteJUnitReport(const std::string &strPath, const CJUnitRun &run, std::string &strError);
