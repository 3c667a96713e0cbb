#pragma once
// The client side of a Telnet connection with serial port control (Com Port Control
// Option, option 44). libtelnet does the Telnet part (IAC escaping, option negotiation,
// subnegotiation framing); the port commands on top are ours. No sockets here: bytes from
// the server go in through Receive, what to send comes out of TakeOutput, so the codec is
// the same on every platform and tests feed it byte sequences.

#include <cstdint>
#include <string>
#include <vector>

struct telnet_t;
union telnet_event_t;

namespace ComPort {
// Option code and the client's commands; the server answers with command + 100.
inline constexpr uint8_t OPTION = 44;
inline constexpr uint8_t SET_BAUDRATE = 1;
inline constexpr uint8_t SET_DATASIZE = 2;
inline constexpr uint8_t SET_PARITY = 3;
inline constexpr uint8_t SET_STOPSIZE = 4;
inline constexpr uint8_t SET_CONTROL = 5;
inline constexpr uint8_t NOTIFY_LINESTATE = 6;
inline constexpr uint8_t NOTIFY_MODEMSTATE = 7;
inline constexpr uint8_t SET_LINESTATE_MASK = 10;
inline constexpr uint8_t SET_MODEMSTATE_MASK = 11;
inline constexpr uint8_t PURGE_DATA = 12;
inline constexpr uint8_t SERVER_OFFSET = 100;

// Values of the commands above.
inline constexpr uint8_t ParityNone = 1, ParityOdd = 2, ParityEven = 3, ParityMark = 4, ParitySpace = 5;
inline constexpr uint8_t StopSize1 = 1, StopSize2 = 2, StopSize1_5 = 3;
inline constexpr uint8_t FlowNone = 1, FlowXonXoff = 2, FlowHardware = 3;
inline constexpr uint8_t DtrOn = 8, DtrOff = 9, RtsOn = 11, RtsOff = 12;
inline constexpr uint8_t PurgeBoth = 3;
} // namespace ComPort

// The line as the port option carries it.
struct CComLine
{
    uint32_t nBaud = 0;
    uint8_t nDataSize = 8;
    uint8_t nParity = ComPort::ParityNone;
    uint8_t nStopSize = ComPort::StopSize1;
    uint8_t nFlow = ComPort::FlowNone;
    bool bDtr = false;
    bool bRts = false;

    bool operator==(const CComLine &) const = default;
};

class CTelnetComPort
{
public:
    enum class Agreement
    {
        Pending,
        Agreed,
        Refused
    };

    CTelnetComPort();
    ~CTelnetComPort();
    CTelnetComPort(const CTelnetComPort &) = delete;
    CTelnetComPort &operator=(const CTelnetComPort &) = delete;

    // Offers the port option and binary transmission both ways.
    void Start();
    // Bytes from the server: data is kept for TakeData, answers are checked.
    void Receive(const char *pData, size_t nLength);
    // The device's bytes, escaped.
    void SendData(const char *pData, size_t nLength);
    // Commands for every setting that differs from the last one sent (all at the first call).
    // Before the server has agreed to the option they wait and go out with its agreement.
    void SetLine(const CComLine &line);
    void Purge();

    std::string TakeOutput();
    std::string TakeData();
    bool HasData() const { return !m_strData.empty(); }
    // What the server refused or changed, and protocol faults, in plain words.
    std::vector<std::string> TakeNotes();
    bool HasNotes() const { return !m_notes.empty(); }

    Agreement GetAgreement() const { return m_agreement; }
    // Settings sent whose answer has not come yet.
    bool AnswersPending() const { return m_nAnswersDue != 0; }
    // What the server reported last (modem and line state notifications); -1: nothing yet.
    int GetModemState() const { return m_nModemState; }
    int GetLineState() const { return m_nLineState; }
    bool HasFailed() const { return m_bFailed; }

private:
    static void OnEvent(telnet_t *pTelnet, telnet_event_t *pEvent, void *pUser);
    void OnSubnegotiation(const uint8_t *p, size_t n);
    void CheckAnswer(uint8_t nCommand, uint32_t nValue);
    void SendCommand(uint8_t nCommand, const uint8_t *pValue, size_t nLength);
    void SendLine(const CComLine &line, bool bAll);

    telnet_t *m_pTelnet = nullptr;
    std::string m_strOutput;
    std::string m_strData;
    std::vector<std::string> m_notes;
    Agreement m_agreement = Agreement::Pending;
    bool m_bLineWanted = false; // SetLine came before the agreement
    bool m_bLineSent = false;
    CComLine m_lineWanted;
    CComLine m_lineSent;
    unsigned m_nAnswersDue = 0; // bit per command (1 << command)
    int m_nModemState = -1;
    int m_nLineState = -1;
    bool m_bFailed = false;
};

// "57600 baud", "parity E", ... for the notes.
std::string ComLineValueText(uint8_t nCommand, uint32_t nValue);
