#pragma once
// A serial port on a serial server, reached over TCP: "rfc2217://HOST:PORT" speaks Telnet
// with serial port control, so the line settings go to the server and its answers are
// checked; "socket://HOST:PORT" passes the bytes as they are. The connection waits in the
// receive notifier like a tty's descriptor, which also reads it: unescaped bytes may wait
// here with the socket empty, so it offers its owner no read handle.
//
// Open runs for up to OPEN_TIMEOUT_MS (look-up, connect, the server's agreement, its
// answers to the first line settings) and may be cancelled from another thread, so the
// caller runs it off the window thread.

#include "platform/networkaddress.h"
#include "platform/serialdevice.h"
#include "platform/tcpsocket.h"
#include "platform/telnetcomport.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CNetworkSerialDevice : public ISerialDevice
{
public:
    static constexpr int OPEN_TIMEOUT_MS = 5000;
    // Bytes escaped for the server but not yet taken by the socket, beyond which Write
    // takes no more (the server stopped reading).
    static constexpr size_t OUTPUT_LIMIT = 65536;

    CNetworkSerialDevice();
    ~CNetworkSerialDevice() override;

    PlatformError Open(const std::string &strPath) override;
    PlatformError Configure(const DCB &dcb) override;
    PlatformError ReadConfig(DCB &dcb) override;
    long Read(char *pBuf, size_t nMax) override;
    long Write(const char *pData, size_t nLength) override;
    PlatformError Purge(bool bInput, bool bOutput) override;
    PlatformError Close() override;
    PlatformError LastError() const override { return m_lastError; }
    WaitHandle BeginWait(unsigned nWant) override;
    unsigned EndWait(unsigned nReported) override;
    void SetOpenCancelled(bool bCancelled) override;
    std::string DescribeError(const PlatformError &error) const override;
    std::vector<std::string> TakeNotes() override;

    // The line as it goes to the server.
    static CComLine ComLineFromDcb(const DCB &dcb);

private:
    long Failed(int nErr);
    // Sends what the Telnet side has queued; 0 or an error.
    int FlushOutput();
    // Reads what has come into the Telnet side; bytes read, 0 nothing, -1 failed.
    long ReceiveSome();
    int WaitForServer(const std::function<bool()> &isDone);

    CNetworkAddress m_address;
    std::string m_strAddressError;
    CTcpSocket m_socket;
    std::unique_ptr<CTelnetComPort> m_pTelnet; // rfc2217 only
    CWakeEvent m_evCancel;
    std::chrono::steady_clock::time_point m_tOpenDeadline;
    bool m_bFirstConfigure = false; // the first line settings are confirmed within the open's time
    std::string m_strOutput;        // for the socket: escaped data and commands
    std::string m_strInput;         // the device's bytes, unescaped, not yet read
    std::vector<std::string> m_notes;
    PlatformError m_lastError;
};
