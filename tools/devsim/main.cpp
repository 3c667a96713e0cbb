// tolvane-devsim: the simulated device on a pseudo-terminal or a real tty.

#include "deviceoptions.h"
#include "devicesim.h"
#include "devicetty.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Must be set before the handlers are installed, because OnSignal uses it without a check.
CDeviceSim *g_pSim = nullptr;

void OnSignal(int)
{
    g_pSim->RequestStop();
}

// The symbolic link to the slave, removed again when the simulator ends.
class CSymlink
{
public:
    int Create(const std::string &strTarget, const std::string &strLink, std::string &strError)
    {
        // lstat looks at the link itself. stat would follow it and fail on a stale link whose
        // target has gone, and symlink would then fail because the name is taken.
        struct stat st;
        if (::lstat(strLink.c_str(), &st) == 0) {
            // Replace a stale link from an earlier run, but never a real file.
            if (!S_ISLNK(st.st_mode)) {
                strError = strLink + " exists and is not a symbolic link";
                return 0;
            }
            ::unlink(strLink.c_str());
        }
        if (::symlink(strTarget.c_str(), strLink.c_str()) != 0) {
            strError = "can't create the link " + strLink + ": " + ErrnoText(errno);
            return 0;
        }
        // Remembered only after symlink succeeded, so the destructor does not remove a name this
        // object failed to create.
        m_strLink = strLink;
        return 1;
    }
    ~CSymlink()
    {
        if (!m_strLink.empty())
            ::unlink(m_strLink.c_str());
    }

private:
    std::string m_strLink;
};

} // namespace

int main(int argc, char **argv)
{
    CDeviceOptions options;
    std::string strError;
    // Exit codes: 0 after help or version, 2 for bad options, 1 when the link can't be set up or
    // fails later.
    switch (ParseDeviceOptions(argc, argv, options, strError)) {
    case OPTIONS_HELP:
        std::fputs(DeviceUsage().c_str(), stdout);
        return 0;
    case OPTIONS_VERSION:
        std::fputs("tolvane-devsim " TOLVANE_VERSION "\n", stdout);
        return 0;
    case OPTIONS_BAD:
        std::fprintf(stderr, "tolvane-devsim: %s\nTry 'tolvane-devsim --help'.\n", strError.c_str());
        return 2;
    default:
        break;
    }

    CDeviceSim sim(options);
    if (!(options.m_strDevice.empty() ? sim.OpenPty() : sim.OpenDevice())) {
        std::fprintf(stderr, "tolvane-devsim: %s\n", sim.ErrorText().c_str());
        return 1;
    }
    // Declared after sim and so destroyed first: the symbolic link goes away before the device
    // closes its terminal.
    CSymlink link;
    if (!options.m_strLink.empty() && !link.Create(sim.SlavePath(), options.m_strLink, strError)) {
        std::fprintf(stderr, "tolvane-devsim: %s\n", strError.c_str());
        return 1;
    }

    g_pSim = &sim;
    struct sigaction action
    {
    };
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // The default action of these signals would end the process without running destructors and
    // leave the symbolic link behind. With the handler, Run returns and main ends normally.
    for (int nSignal : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(nSignal, &action, nullptr);

    if (options.m_strDevice.empty())
        std::printf("tolvane-devsim: device at %s\n", sim.SlavePath().c_str());
    else
        std::printf("tolvane-devsim: device on %s\n", sim.SlavePath().c_str());
    // Output to a pipe or file is buffered in blocks; without the flush, a program waiting to read
    // the path would not see it while Run works.
    std::fflush(stdout);

    int nResult = sim.Run();
    if (nResult != 0)
        std::fprintf(stderr, "tolvane-devsim: %s\n", sim.ErrorText().c_str());
    else if (sim.HasHungUp())
        std::fprintf(stderr, "tolvane-devsim: hung up after %d lines\n", options.m_nHangupAfter);
    // Printed after a failed run as well, since the counters still tell what happened up to then.
    if (options.m_bStats)
        std::fputs(FormatStats(sim.Stats()).c_str(), stdout);
    return nResult;
}
