#include "platform/networkdevice.h"

#include <algorithm>
#include <utility>

namespace {
constexpr int NET_BAD_ADDRESS = 0x4E540100; // the path's address could not be read

// The NET_* codes are ours; the rest come from the system's sockets.
PlatformError NetError(int nCode)
{
    if ((nCode & 0xFFFF0000) == (NET_CLOSED & 0xFFFF0000))
        return {PlatformErrorKind::Network, nCode};
    return PlatformError::FromSystem(nCode);
}

uint8_t ParityCode(uint8_t nParity)
{
    switch (nParity) {
    case Parity::Odd:
        return ComPort::ParityOdd;
    case Parity::Even:
        return ComPort::ParityEven;
    case Parity::Mark:
        return ComPort::ParityMark;
    case Parity::Space:
        return ComPort::ParitySpace;
    default:
        return ComPort::ParityNone;
    }
}

// Bytes of pData whose escaped form lies wholly in the first nSent bytes of it (an 0xFF
// goes out as two); *pHalf tells that an 0xFF stands half sent after them.
size_t InputBytesSent(const char *pData, size_t nLength, size_t nSent, bool *pHalf)
{
    size_t nEscaped = 0;
    *pHalf = false;
    for (size_t i = 0; i < nLength; ++i) {
        const size_t nWidth = static_cast<unsigned char>(pData[i]) == 0xFF ? 2 : 1;
        if (nEscaped + nWidth > nSent) {
            *pHalf = nEscaped < nSent;
            return i;
        }
        nEscaped += nWidth;
    }
    return nLength;
}
} // namespace

CNetworkSerialDevice::CNetworkSerialDevice() = default;

CNetworkSerialDevice::~CNetworkSerialDevice()
{
    Close();
}

CComLine CNetworkSerialDevice::ComLineFromDcb(const DCB &dcb)
{
    CComLine line;
    line.nBaud = dcb.BaudRate;
    line.nDataSize = dcb.ByteSize;
    line.nParity = ParityCode(dcb.Parity);
    line.nStopSize = dcb.StopBits == StopBits::Two            ? ComPort::StopSize2
                     : dcb.StopBits == StopBits::OnePointFive ? ComPort::StopSize1_5
                                                              : ComPort::StopSize1;
    // The option carries one flow control for output; hardware wins when both are asked for.
    line.nFlow = dcb.fOutxCtsFlow ? ComPort::FlowHardware
                 : dcb.fOutX      ? ComPort::FlowXonXoff
                                  : ComPort::FlowNone;
    line.bDtr = dcb.fDtrControl == DtrControl::Enable;
    line.bRts = dcb.fRtsControl == RtsControl::Enable || dcb.fRtsControl == RtsControl::Handshake;
    return line;
}

void CNetworkSerialDevice::SetOpenCancelled(bool bCancelled)
{
    if (bCancelled)
        m_evCancel.Set();
    else
        m_evCancel.Reset();
}

std::string CNetworkSerialDevice::DescribeError(const PlatformError &error) const
{
    if (error == NetError(NET_BAD_ADDRESS))
        return "not a network address: " + m_strAddressError;
    return NetworkErrorText(error.nCode);
}

std::vector<std::string> CNetworkSerialDevice::TakeNotes()
{
    if (m_pTelnet)
        for (std::string &strNote : m_pTelnet->TakeNotes())
            m_notes.push_back(std::move(strNote));
    std::vector<std::string> notes;
    notes.swap(m_notes);
    return notes;
}

long CNetworkSerialDevice::Failed(int nErr)
{
    m_lastError = NetError(nErr);
    return -1;
}

int CNetworkSerialDevice::FlushOutput()
{
    if (m_pTelnet)
        m_strOutput += m_pTelnet->TakeOutput();
    while (!m_strOutput.empty()) {
        const long n = m_socket.Send(m_strOutput.data(), m_strOutput.size());
        if (n < 0)
            return m_socket.LastError();
        if (n == 0)
            return 0;
        m_strOutput.erase(0, static_cast<size_t>(n));
    }
    return 0;
}

long CNetworkSerialDevice::ReceiveSome()
{
    char buf[4096];
    const long n = m_socket.Receive(buf, sizeof buf);
    if (n < 0)
        return Failed(m_socket.LastError());
    if (n == 0)
        return 0;
    if (!m_pTelnet) {
        m_strInput.append(buf, static_cast<size_t>(n));
        return n;
    }
    m_pTelnet->Receive(buf, static_cast<size_t>(n));
    m_strInput += m_pTelnet->TakeData();
    // Negotiation answers go out at once.
    if (const int nErr = FlushOutput())
        return Failed(nErr);
    return n;
}

int CNetworkSerialDevice::WaitForServer(const std::function<bool()> &isDone)
{
    while (!isDone()) {
        if (const int nErr = m_socket.WaitReadable(m_tOpenDeadline, m_evCancel))
            return nErr;
        if (ReceiveSome() < 0)
            return m_lastError.nCode;
    }
    return 0;
}

PlatformError CNetworkSerialDevice::Open(const std::string &strPath)
{
    Close();
    m_address = ParseNetworkAddress(strPath, &m_strAddressError);
    if (m_address.kind == NetworkKind::None)
        return NetError(NET_BAD_ADDRESS);
    m_tOpenDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(OPEN_TIMEOUT_MS);
    if (const int nErr = m_socket.Connect(m_address.strHost, m_address.strPort, m_tOpenDeadline, m_evCancel))
        return NetError(nErr);
    if (m_address.kind == NetworkKind::Rfc2217) {
        m_pTelnet = std::make_unique<CTelnetComPort>();
        m_pTelnet->Start();
        int nErr = FlushOutput();
        if (!nErr)
            nErr = WaitForServer(
                [this] { return m_pTelnet->GetAgreement() != CTelnetComPort::Agreement::Pending; });
        if (!nErr && m_pTelnet->GetAgreement() == CTelnetComPort::Agreement::Refused)
            nErr = NET_NOT_RFC2217;
        if (nErr) {
            Close();
            return NetError(nErr);
        }
        m_bFirstConfigure = true;
    }
    return {};
}

PlatformError CNetworkSerialDevice::Configure(const DCB &dcb)
{
    if (!m_socket.IsOpen())
        return NetError(NET_CLOSED);
    if (!m_pTelnet)
        return {};
    m_pTelnet->SetLine(ComLineFromDcb(dcb));
    if (const int nErr = FlushOutput())
        return NetError(nErr);
    if (!std::exchange(m_bFirstConfigure, false))
        return {};
    // The settings a console starts with are confirmed before it talks to the device; later
    // changes are answered while it runs and checked as the answers come.
    const int nErr = WaitForServer([this] { return !m_pTelnet->AnswersPending(); });
    if (nErr == NET_TIMED_OUT)
        m_notes.push_back("the server did not confirm the line settings within 5 s");
    return NetError(nErr == NET_TIMED_OUT ? 0 : nErr);
}

PlatformError CNetworkSerialDevice::ReadConfig(DCB &)
{
    // The server's answers are reported as notes; the port keeps the settings it asked for.
    return NetError(m_socket.IsOpen() ? 0 : NET_CLOSED);
}

long CNetworkSerialDevice::Read(char *pBuf, size_t nMax)
{
    // What came with the negotiation first, then the socket until data or nothing comes.
    while (m_strInput.empty()) {
        const long n = ReceiveSome();
        if (n <= 0)
            return n;
    }
    const size_t nTake = std::min(nMax, m_strInput.size());
    m_strInput.copy(pBuf, nTake);
    m_strInput.erase(0, nTake);
    return static_cast<long>(nTake);
}

long CNetworkSerialDevice::Write(const char *pData, size_t nLength)
{
    if (const int nErr = FlushOutput())
        return Failed(nErr);
    // Commands or half an escape still waiting: the data waits behind them.
    if (!m_strOutput.empty())
        return 0;
    if (!m_pTelnet) {
        const long n = m_socket.Send(pData, nLength);
        return n < 0 ? Failed(m_socket.LastError()) : n;
    }
    const size_t nChunk = std::min(nLength, OUTPUT_LIMIT);
    m_pTelnet->SendData(pData, nChunk);
    const std::string strEscaped = m_pTelnet->TakeOutput();
    const long n = m_socket.Send(strEscaped.data(), strEscaped.size());
    if (n < 0)
        return Failed(m_socket.LastError());
    bool bHalf = false;
    const size_t nTaken = InputBytesSent(pData, nChunk, static_cast<size_t>(n), &bHalf);
    // The second 0xFF of an escape that went half is owed to the server before anything else.
    if (bHalf) {
        m_strOutput.assign(1, '\xFF');
        return static_cast<long>(nTaken + 1);
    }
    return static_cast<long>(nTaken);
}

PlatformError CNetworkSerialDevice::Purge(bool bInput, bool)
{
    if (bInput)
        m_strInput.clear();
    if (m_pTelnet && bInput) {
        m_pTelnet->Purge();
        return NetError(FlushOutput());
    }
    return {};
}

PlatformError CNetworkSerialDevice::Close()
{
    m_socket.Close();
    m_pTelnet.reset();
    m_strOutput.clear();
    m_strInput.clear();
    m_bFirstConfigure = false;
    return {};
}

WaitHandle CNetworkSerialDevice::BeginWait(unsigned nWant)
{
    return m_socket.BeginWait(nWant);
}

unsigned CNetworkSerialDevice::EndWait(unsigned nReported)
{
    const unsigned nReady = m_socket.EndWait(nReported);
    if (nReady & WAIT_HANGUP)
        m_lastError = NetError(m_socket.LastError());
    // Commands queued behind a full socket leave when it takes more.
    if ((nReady & WAIT_WRITABLE) && FlushOutput())
        return nReady | WAIT_HANGUP;
    return nReady;
}
