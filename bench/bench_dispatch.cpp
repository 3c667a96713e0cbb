// Receive-side throughput: a burst of device lines read in 79-byte pieces, split,
// logged to the screen sink and answered.

#include "engine/clock.h"
#include "engine/commlog.h"
#include "engine/linkengine.h"
#include "engine/linkhost.h"
#include "link/seriallink.h"
#include "platform/dcb.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Measures the engine's receive path without a device or an event loop. CBurstPort serves a
// prepared string piece by piece and only counts the bytes of the answers, while CIdleHost ignores
// the engine's timer and wake-up requests. The benchmark therefore calls OnSerialRx itself until
// the port is drained, rewinding the port before each pass.
class CBurstPort : public ISerialLink
{
public:
    int WriteText(const std::string &strText) override
    {
        m_nWritten += strText.size();
        return 1;
    }
    std::string ReadText() override
    {
        // The position advances by what was really taken, so it stops at the end and further reads
        // return an empty string. With 960,000 bytes, read 12,152 returns the last 71.
        std::string str = m_strPending.substr(m_nPos, 79);
        m_nPos += str.size();
        return str;
    }
    int GetState() const override { return PORT_OPEN; }

    std::string m_strPending;
    size_t m_nPos = 0;
    size_t m_nWritten = 0;
};

class CIdleHost : public ILinkHost
{
public:
    void SetReplyTimer(int) override {}
    void KillReplyTimer() override {}
    void PumpOneMessage() override {}
    void PostSerialRx() override {}
};

void BM_DispatchBurst(benchmark::State &state)
{
    const int nLines = static_cast<int>(state.range(0));
    std::string strBurst;
    for (int i = 0; i < nLines; ++i) {
        // The number stays within 10 to 89, so it always has two digits.
        std::string strLine = "QZT" + std::to_string(10 + i % 80) + "line text of a device menu row ";
        strLine.resize(46, '.');
        strBurst += strLine + "\r\n"; // 48 bytes
    }
    CManualClock clock;
    CCommLog log(clock);
    log.SetLogOnScreen(1);
    CBurstPort port;
    CIdleHost host;
    CLinkEngine engine(port, log, host);
    for (auto _ : state) {
        port.m_strPending = strBurst;
        port.m_nPos = 0;
        // Empties the screen text of the previous pass, which would otherwise keep growing across
        // iterations.
        log.TakeScreenLog();
        // A turn takes at most RX_BYTES_PER_TURN and asks for another: the host's turns.
        while (port.m_nPos < port.m_strPending.size())
            engine.OnSerialRx();
        benchmark::DoNotOptimize(log.ScreenLog().data());
    }
    state.SetItemsProcessed(state.iterations() * nLines);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(strBurst.size()));
}

} // namespace

BENCHMARK(BM_DispatchBurst)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
