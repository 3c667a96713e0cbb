/*
 * Turns the command line into a CDeviceOptions and holds the help text. ParseDeviceOptions walks
 * argv once, splits "--name=value" and passes each option to small local lambdas that fetch and
 * check its value. Results gather in a local copy that reaches the caller only when the whole line
 * is accepted. Rules about combinations are checked after the loop, so they hold in whatever order
 * the options come. Nothing is printed here; the return code tells the caller what to do.
 */
#include "deviceoptions.h"

#include <charconv>
#include <cstring>
#include <string_view>

namespace {

// Accepts str only if the whole of it is a decimal number in nMin..nMax; otherwise nValue stays as
// it was. from_chars takes neither a leading space nor a plus sign, so "+16" fails with an error
// code, and "16x" fails because p stops before the end.
bool ParseInt(std::string_view str, int nMin, int nMax, int &nValue)
{
    int n = 0;
    auto [p, ec] = std::from_chars(str.data(), str.data() + str.size(), n);
    if (ec != std::errc() || p != str.data() + str.size() || str.empty() || n < nMin || n > nMax)
        return false;
    nValue = n;
    return true;
}

bool ParseRate(std::string_view str, double &dValue)
{
    // from_chars for double is locale-free, unlike strtod.
    double d = 0;
    auto [p, ec] = std::from_chars(str.data(), str.data() + str.size(), d);
    // The range test is a negated "inside" test so that "nan", which from_chars accepts, fails
    // too: comparisons with NaN are false.
    if (ec != std::errc() || p != str.data() + str.size() || str.empty() || !(d >= 0 && d <= 1))
        return false;
    dValue = d;
    return true;
}

} // namespace

// The limits and defaults in this text are typed by hand. Nothing ties them to the number() calls
// below or to the initialisers in CDeviceOptions, so they have to be changed together.
std::string DeviceUsage()
{
    return "Usage: tolvane-devsim [OPTION]...\n"
           "Simulates the OSD device on a serial link, for trying out the PC side.\n"
           "By default it opens a new pseudo-terminal and prints its path.\n"
           "\n"
           "Link:\n"
           "  --link PATH            make PATH a symbolic link to the pseudo-terminal (removed at exit)\n"
           "  --device PATH          use the existing tty PATH instead of a pseudo-terminal\n"
           "  --settings B,P,D,S     line settings of --device (default 57600,n,8,1)\n"
           "  --lf                   end device lines with LF only (default CR LF)\n"
           "  --once                 exit after one console run\n"
           "\n"
           "Device:\n"
           "  --rows N               screen rows, 8..99 (default 16)\n"
           "  --cols N               screen columns, 20..99 (default 40)\n"
           "  --burst                send a whole screen without waiting for the replies\n"
           "  --reply-timeout MS     wait this long for a reply to a screen command (default 1000)\n"
           "  --stats                print lines, replies, misses and round-trip times at exit\n"
           "\n"
           "Faults:\n"
           "  --mute                 answer nothing\n"
           "  --ignore-switch        do not answer the mode switch\n"
           "  --answer-exit-after N  answer only the N-th exit command after each mode switch\n"
           "  --size TEXT            send TEXT as the size answer (e.g. \"AQZR0040\")\n"
           "  --hangup-after N       hang up after N received lines, like an unplugged adapter\n"
           "  --stall                stop reading and sending once the console runs\n"
           "  --garbage RATE         put a line that is not a command (text, long lines, zero bytes)\n"
           "                         before this fraction 0..1 of the screen commands\n"
           "  --seed N               seed for --garbage (default: a new one each run)\n"
           "\n"
           "  -h, --help             show this help and exit\n"
           "  --version              show the version and exit\n"
           "\n"
           "PC lines may end in CR LF, LF or CR. Exit status: 0 done, 1 link failure, 2 bad options.\n";
}

// Returns one of the OPTIONS_ codes; options is written only for OPTIONS_RUN. strError must come
// in empty, because the failure branch at the end of the loop takes an empty string to mean that
// no message has been set yet.
int ParseDeviceOptions(int argc, const char *const *argv, CDeviceOptions &options, std::string &strError)
{
    CDeviceOptions result;
    bool bSettings = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view strArg = argv[i];
        std::string_view strValue;
        bool bInline = false;
        // Only long options are split, at the first '=': "--size=a=b" gives the value "a=b".
        // bInline records the '=' even when nothing follows it, so "--link=" has an empty value
        // and doesn't take the next argument.
        if (size_t nEq = strArg.find('='); strArg.starts_with("--") && nEq != std::string_view::npos) {
            strValue = strArg.substr(nEq + 1);
            strArg = strArg.substr(0, nEq);
            bInline = true;
        }
        auto flag = [&](bool &bFlag) {
            if (bInline) {
                strError = "option " + std::string(strArg) + " takes no value";
                return false;
            }
            bFlag = true;
            return true;
        };
        // Without an inline value the next argument is used, and ++i keeps the loop from reading
        // it as an option. It is taken whatever it looks like: "--link --lf" makes "--lf" the
        // path.
        auto value = [&]() {
            if (bInline)
                return true;
            if (i + 1 >= argc) {
                strError = "option " + std::string(strArg) + " needs a value";
                return false;
            }
            strValue = argv[++i];
            return true;
        };
        auto number = [&](int nMin, int nMax, int &nValue) {
            if (!value())
                return false;
            if (!ParseInt(strValue, nMin, nMax, nValue)) {
                strError = "option " + std::string(strArg) + " needs a number " + std::to_string(nMin) +
                           ".." + std::to_string(nMax) + ", not '" + std::string(strValue) + "'";
                return false;
            }
            return true;
        };

        bool bOk = true;
        // Help and version return at once, so later arguments are not checked, while a mistake
        // before them is reported first.
        if (strArg == "-h" || strArg == "--help") {
            return OPTIONS_HELP;
        } else if (strArg == "--version") {
            return OPTIONS_VERSION;
        } else if (strArg == "--link") {
            // The assignment stores the path and tests it in one go. An empty path sets no
            // message, so the general "needs a value" text below serves for it.
            bOk = value() && !(result.m_strLink = strValue).empty();
        } else if (strArg == "--device") {
            bOk = value() && !(result.m_strDevice = strValue).empty();
        } else if (strArg == "--settings") {
            bOk = value() && ParseLineSettings(strValue, result.m_lineSettings, strError);
            bSettings = true;
        } else if (strArg == "--lf") {
            bOk = flag(result.m_bLfOnly);
        } else if (strArg == "--once") {
            bOk = flag(result.m_bOnce);
        } else if (strArg == "--rows") {
            bOk = number(8, 99, result.m_nRows);
        } else if (strArg == "--cols") {
            bOk = number(20, 99, result.m_nCols);
        } else if (strArg == "--burst") {
            bOk = flag(result.m_bBurst);
        } else if (strArg == "--reply-timeout") {
            bOk = number(1, 600000, result.m_nReplyTimeoutMs);
        } else if (strArg == "--stats") {
            bOk = flag(result.m_bStats);
        } else if (strArg == "--mute") {
            bOk = flag(result.m_bMute);
        } else if (strArg == "--ignore-switch") {
            bOk = flag(result.m_bIgnoreSwitch);
        } else if (strArg == "--answer-exit-after") {
            bOk = number(1, 1000000, result.m_nAnswerExitAfter);
        } else if (strArg == "--size") {
            // An empty text is allowed, which is why m_bSizeText, not the text, says that the
            // answer is replaced.
            bOk = value();
            result.m_bSizeText = true;
            result.m_strSizeText = strValue;
        } else if (strArg == "--hangup-after") {
            bOk = number(1, 1000000000, result.m_nHangupAfter);
        } else if (strArg == "--stall") {
            bOk = flag(result.m_bStall);
        } else if (strArg == "--garbage") {
            bOk = value();
            if (bOk && !ParseRate(strValue, result.m_dGarbageRate)) {
                strError = "option --garbage needs a fraction 0..1, not '" + std::string(strValue) + "'";
                bOk = false;
            }
        } else if (strArg == "--seed") {
            // The upper limit fits an int, so the cast keeps the number. An explicit 0 acts as if
            // the option were left out.
            int nSeed = 0;
            bOk = number(0, 2000000000, nSeed);
            result.m_nSeed = static_cast<unsigned>(nSeed);
        } else {
            strError = "unknown option '" + std::string(argv[i]) + "'";
            return OPTIONS_BAD;
        }
        if (!bOk) {
            if (strError.empty())
                strError = "option " + std::string(strArg) + " needs a value";
            else if (strArg == "--settings")
                strError = "--settings: " + strError;
            return OPTIONS_BAD;
        }
    }
    if (bSettings && result.m_strDevice.empty()) {
        strError = "--settings needs --device";
        return OPTIONS_BAD;
    }
    if (!result.m_strLink.empty() && !result.m_strDevice.empty()) {
        strError = "--link is for the pseudo-terminal; it can't go with --device";
        return OPTIONS_BAD;
    }
    options = result;
    return OPTIONS_RUN;
}
