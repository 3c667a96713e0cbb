/*
 * Recognises a scripted run on the command line and parses its options into a CRunOptions.
 * Arguments are walked once from index 1, past the program name: flags stand alone, while the
 * other options take the next argument as their value. The first problem ends the parse with a
 * message, and checks that concern several options follow the walk.
 */
#include "app/runoptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace {

bool ParseNumber(const std::string &str, double &d)
{
    if (str.empty())
        return false;
    char *pEnd = nullptr;
    errno = 0;
    d = std::strtod(str.c_str(), &pEnd);
    // The whole text must be a finite number: "12x" stops at the x, and "1e999" overflows and sets
    // errno.
    return errno == 0 && *pEnd == '\0' && std::isfinite(d);
}

} // namespace

bool IsScriptRun(const std::vector<std::string> &args)
{
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--run")
            return true;
    }
    return false;
}

bool ParseRunOptions(const std::vector<std::string> &args, CRunOptions &options, std::string &strError)
{
    options = CRunOptions{};
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string &strOption = args[i];
        // Stays null for --port and --timeout, which sends their values on to the number checks
        // below.
        std::string *pstrText = nullptr;
        if (strOption == "--reconnect") {
            options.bReconnect = true;
            continue;
        }
        if (strOption == "--system-console") {
            options.bSystemConsole = true;
            continue;
        }
        if (strOption == "--run")
            pstrText = &options.strScript;
        else if (strOption == "--device")
            pstrText = &options.strDevice;
        else if (strOption == "--ini")
            pstrText = &options.strIni;
        else if (strOption == "--log")
            pstrText = &options.strLog;
        else if (strOption == "--junit")
            pstrText = &options.strJUnit;
        else if (strOption != "--port" && strOption != "--timeout") {
            strError = "unknown option \"" + strOption + "\"";
            return false;
        }
        // "--run --log x" lacks the script: a value is never an option.
        if (i + 1 >= args.size() || args[i + 1].empty() || args[i + 1].rfind("--", 0) == 0) {
            strError = strOption + " needs a value";
            return false;
        }
        const std::string &strValue = args[++i];
        if (pstrText) {
            *pstrText = strValue;
            continue;
        }
        double d = 0;
        if (strOption == "--port") {
            // The floor test refuses fractions such as "2.5"; "1e2" is accepted as port 100.
            if (!ParseNumber(strValue, d) || d < 1 || d > 255 || d != std::floor(d)) {
                strError = "--port wants a port number from 1 to 255, not \"" + strValue + "\"";
                return false;
            }
            options.nPort = static_cast<int>(d);
        } else {
            if (!ParseNumber(strValue, d) || d <= 0 || d > 1e6) {
                strError = "--timeout wants a number of seconds above 0, not \"" + strValue + "\"";
                return false;
            }
            options.dTimeoutSeconds = d;
        }
    }
    if (options.strScript.empty()) {
        strError = "--run needs the script to run";
        return false;
    }
    // Port 0 is refused above, so 0 here can only mean that --port was not given.
    if (options.nPort && !options.strDevice.empty()) {
        strError = "--port and --device name the port twice; give one of them";
        return false;
    }
    return true;
}
