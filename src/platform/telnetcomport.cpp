/*
 * Turns line settings and device bytes into a Telnet stream, and the server's stream back into
 * data, port states and notes. Bytes and settings go in through Receive, SendData, SetLine and
 * Purge; libtelnet calls OnEvent while those run, and the results gather in buffers until a Take
 * method empties them. Start makes the offers. Until the server agrees to the port option, SetLine
 * only stores the line, and the agreement sends it. After that m_lineSent serves twice: to find
 * which settings changed and to judge the server's answers.
 */
#include "platform/telnetcomport.h"

#include <cstdlib>
// mingw-w64 defines environ as a macro, which would rename a member of libtelnet's events.
#undef environ
#include <libtelnet.h>

namespace {
// Proxy mode: libtelnet parses and frames, the few options we speak are negotiated here,
// since its own option tracking drops a refusal of an offer without an event.
constexpr unsigned char TELNET_FLAGS = TELNET_FLAG_PROXY;

// The options Start offers. A DO for one of them is an answer to our offer and must not be
// answered again.
bool IsOurOption(unsigned char nOption)
{
    return nOption == TELNET_TELOPT_BINARY || nOption == TELNET_TELOPT_SGA || nOption == ComPort::OPTION;
}

uint32_t BigEndian(const uint8_t *p, size_t n)
{
    // The first byte ends up highest: 00 01 C2 00 gives 0x0001C200, which is 115200.
    uint32_t nValue = 0;
    for (size_t i = 0; i < n; ++i)
        nValue = (nValue << 8) | p[i];
    return nValue;
}
} // namespace

std::string ComLineValueText(uint8_t nCommand, uint32_t nValue)
{
    switch (nCommand) {
    case ComPort::SET_BAUDRATE:
        return std::to_string(nValue) + " baud";
    case ComPort::SET_DATASIZE:
        return std::to_string(nValue) + " data bits";
    case ComPort::SET_PARITY: {
        static const char *const names[] = {"?", "none", "odd", "even", "mark", "space"};
        // The value may come straight from the server, so the bound keeps it inside the table; 0
        // and anything above 5 read as "?".
        return std::string("parity ") + (nValue < 6 ? names[nValue] : "?");
    }
    case ComPort::SET_STOPSIZE:
        return nValue == ComPort::StopSize2     ? "2 stop bits"
               : nValue == ComPort::StopSize1_5 ? "1.5 stop bits"
                                                : "1 stop bit";
    case ComPort::SET_CONTROL:
        return nValue == ComPort::FlowXonXoff    ? "XON/XOFF"
               : nValue == ComPort::FlowHardware ? "RTS/CTS"
                                                 : "no handshake";
    default:
        return std::to_string(nValue);
    }
}

CTelnetComPort::CTelnetComPort()
{
    // Holds only the end marker, as the negotiation is done in OnEvent. It is static because
    // libtelnet keeps the pointer rather than a copy.
    static const telnet_telopt_t options[] = {{-1, 0, 0}};
    m_pTelnet = telnet_init(options, &CTelnetComPort::OnEvent, TELNET_FLAGS, this);
}

CTelnetComPort::~CTelnetComPort()
{
    if (m_pTelnet)
        telnet_free(m_pTelnet);
}

void CTelnetComPort::Start()
{
    // The constructor cannot report a failed telnet_init, so it shows up here, through HasFailed
    // and a note.
    if (!m_pTelnet) {
        m_bFailed = true;
        m_notes.push_back("the Telnet state could not be made (out of memory)");
        return;
    }
    // Binary both ways, or a server in NVT mode turns CR into CR NUL; go-ahead suppressed.
    for (const unsigned char nOption : {TELNET_TELOPT_BINARY, TELNET_TELOPT_SGA}) {
        // WILL offers the option for our direction, DO asks for it in the server's. The port
        // option below needs only WILL, since the client is the side that offers it.
        telnet_negotiate(m_pTelnet, TELNET_WILL, nOption);
        telnet_negotiate(m_pTelnet, TELNET_DO, nOption);
    }
    telnet_negotiate(m_pTelnet, TELNET_WILL, ComPort::OPTION);
}

// Runs inside the libtelnet call that caused the event. The event's buffers belong to libtelnet,
// so their bytes are copied out before returning.
void CTelnetComPort::OnEvent(telnet_t *, telnet_event_t *pEvent, void *pUser)
{
    auto &self = *static_cast<CTelnetComPort *>(pUser);
    switch (pEvent->type) {
    case TELNET_EV_DATA:
        self.m_strData.append(pEvent->data.buffer, pEvent->data.size);
        break;
    case TELNET_EV_SEND:
        self.m_strOutput.append(pEvent->data.buffer, pEvent->data.size);
        break;
    case TELNET_EV_DO:
        // Our offers are answered with DO; anything else we refuse, once per request.
        if (pEvent->neg.telopt == ComPort::OPTION && self.m_agreement != Agreement::Agreed) {
            // Set before SendLine, and only on a change, so a repeated DO neither sends the line
            // again nor gets a reply. All settings go out here, whatever was sent before.
            self.m_agreement = Agreement::Agreed;
            if (self.m_bLineWanted)
                self.SendLine(self.m_lineWanted, true);
        } else if (!IsOurOption(pEvent->neg.telopt)) {
            telnet_negotiate(self.m_pTelnet, TELNET_WONT, pEvent->neg.telopt);
        }
        break;
    case TELNET_EV_DONT:
        if (pEvent->neg.telopt == ComPort::OPTION && self.m_agreement != Agreement::Refused) {
            const bool bWasAgreed = self.m_agreement == Agreement::Agreed;
            self.m_agreement = Agreement::Refused;
            // No answers will come any more; bits left set would keep AnswersPending true for
            // good.
            self.m_nAnswersDue = 0;
            // A DONT while the offer is pending is simply its answer: no reply and no note, and
            // the caller learns of it from GetAgreement. Only the end of a standing agreement has
            // to be confirmed with WONT.
            if (bWasAgreed) {
                telnet_negotiate(self.m_pTelnet, TELNET_WONT, ComPort::OPTION);
                self.m_notes.push_back("the server ended serial port control (RFC 2217)");
            }
        }
        break;
    case TELNET_EV_WILL:
        // The server offers what we asked for (binary, go-ahead suppressed) or something
        // we do not use (echo): the latter is refused.
        if (pEvent->neg.telopt != TELNET_TELOPT_BINARY && pEvent->neg.telopt != TELNET_TELOPT_SGA)
            telnet_negotiate(self.m_pTelnet, TELNET_DONT, pEvent->neg.telopt);
        break;
    case TELNET_EV_SUBNEGOTIATION:
        if (pEvent->sub.telopt == ComPort::OPTION)
            self.OnSubnegotiation(reinterpret_cast<const uint8_t *>(pEvent->sub.buffer), pEvent->sub.size);
        break;
    case TELNET_EV_ERROR:
        self.m_bFailed = true;
        self.m_notes.push_back(std::string("Telnet protocol error from the server: ") +
                               (pEvent->error.msg ? pEvent->error.msg : "?"));
        break;
    default:
        break;
    }
}

// Replies to the server's requests may be waiting in the output afterwards, so TakeOutput is worth
// calling after input too, not only after sending.
void CTelnetComPort::Receive(const char *pData, size_t nLength)
{
    if (m_pTelnet && nLength)
        telnet_recv(m_pTelnet, pData, nLength);
}

void CTelnetComPort::SendData(const char *pData, size_t nLength)
{
    if (m_pTelnet && nLength)
        telnet_send(m_pTelnet, pData, nLength);
}

// The buffer takes the command and at most 7 value bytes; the callers pass 1 or 4. There is no
// null check because a command goes out only once agreed, and that state comes only from an event
// of m_pTelnet.
void CTelnetComPort::SendCommand(uint8_t nCommand, const uint8_t *pValue, size_t nLength)
{
    char buf[8];
    buf[0] = static_cast<char>(nCommand);
    for (size_t i = 0; i < nLength; ++i)
        buf[1 + i] = static_cast<char>(pValue[i]);
    telnet_subnegotiation(m_pTelnet, ComPort::OPTION, buf, 1 + nLength);
}

void CTelnetComPort::SendLine(const CComLine &line, bool bAll)
{
    // One-byte settings. bAnswer marks the command's bit as awaited, so that CheckAnswer compares
    // the reply.
    const auto send1 = [&](uint8_t nCommand, uint8_t nValue, bool bChanged, bool bAnswer) {
        if (!bAll && !bChanged)
            return;
        SendCommand(nCommand, &nValue, 1);
        if (bAnswer)
            m_nAnswersDue |= 1u << nCommand;
    };
    if (bAll || line.nBaud != m_lineSent.nBaud) {
        // Most significant byte first, the order BigEndian reads back.
        const uint8_t value[4] = {static_cast<uint8_t>(line.nBaud >> 24),
                                  static_cast<uint8_t>(line.nBaud >> 16),
                                  static_cast<uint8_t>(line.nBaud >> 8), static_cast<uint8_t>(line.nBaud)};
        SendCommand(ComPort::SET_BAUDRATE, value, 4);
        m_nAnswersDue |= 1u << ComPort::SET_BAUDRATE;
    }
    send1(ComPort::SET_DATASIZE, line.nDataSize, line.nDataSize != m_lineSent.nDataSize, true);
    send1(ComPort::SET_PARITY, line.nParity, line.nParity != m_lineSent.nParity, true);
    send1(ComPort::SET_STOPSIZE, line.nStopSize, line.nStopSize != m_lineSent.nStopSize, true);
    send1(ComPort::SET_CONTROL, line.nFlow, line.nFlow != m_lineSent.nFlow, true);
    // The modem lines as a local port drives them; their answers are not checked (a
    // server without modem control reports them as it can).
    send1(ComPort::SET_CONTROL, line.bDtr ? ComPort::DtrOn : ComPort::DtrOff, line.bDtr != m_lineSent.bDtr,
          false);
    if (line.nFlow != ComPort::FlowHardware)
        send1(ComPort::SET_CONTROL, line.bRts ? ComPort::RtsOn : ComPort::RtsOff,
              line.bRts != m_lineSent.bRts, false);
    m_lineSent = line;
    m_bLineSent = true;
}

void CTelnetComPort::SetLine(const CComLine &line)
{
    // m_bLineWanted lets the first call through even when the line equals the default values.
    if (m_bLineWanted && line == m_lineWanted)
        return;
    m_lineWanted = line;
    m_bLineWanted = true;
    // When the agreement came before any line was set, nothing has been sent yet and this call
    // sends every setting; later calls send only the differences.
    if (m_agreement == Agreement::Agreed)
        SendLine(line, !m_bLineSent);
}

void CTelnetComPort::Purge()
{
    // Dropped rather than kept for later, unlike a line setting.
    if (m_agreement != Agreement::Agreed)
        return;
    const uint8_t nValue = ComPort::PurgeBoth;
    SendCommand(ComPort::PURGE_DATA, &nValue, 1);
}

void CTelnetComPort::OnSubnegotiation(const uint8_t *p, size_t n)
{
    if (n < 2 || p[0] <= ComPort::SERVER_OFFSET) {
        // A server never sends a client's command; an empty one is malformed.
        m_notes.push_back("the server sent a malformed port control message");
        return;
    }
    // 101 becomes 1, SET_BAUDRATE. The test above guarantees at least 1, so the subtraction cannot
    // wrap.
    const uint8_t nCommand = static_cast<uint8_t>(p[0] - ComPort::SERVER_OFFSET);
    const size_t nValueBytes = n - 1;
    // A wrong value length breaks out to the note at the end; every handled message returns before
    // it.
    switch (nCommand) {
    case ComPort::SET_BAUDRATE:
        if (nValueBytes != 4)
            break;
        CheckAnswer(nCommand, BigEndian(p + 1, 4));
        return;
    case ComPort::SET_DATASIZE:
    case ComPort::SET_PARITY:
    case ComPort::SET_STOPSIZE:
    case ComPort::SET_CONTROL:
        if (nValueBytes != 1)
            break;
        CheckAnswer(nCommand, p[1]);
        return;
    case ComPort::NOTIFY_LINESTATE:
        if (nValueBytes != 1)
            break;
        m_nLineState = p[1];
        return;
    case ComPort::NOTIFY_MODEMSTATE:
        if (nValueBytes != 1)
            break;
        m_nModemState = p[1];
        return;
    default:
        // Answers to masks, purges and flow suspension need nothing from us.
        return;
    }
    m_notes.push_back("the server sent a malformed port control message");
}

void CTelnetComPort::CheckAnswer(uint8_t nCommand, uint32_t nValue)
{
    const unsigned nBit = 1u << nCommand;
    uint32_t nWanted = 0;
    switch (nCommand) {
    case ComPort::SET_BAUDRATE:
        nWanted = m_lineSent.nBaud;
        break;
    case ComPort::SET_DATASIZE:
        nWanted = m_lineSent.nDataSize;
        break;
    case ComPort::SET_PARITY:
        nWanted = m_lineSent.nParity;
        break;
    case ComPort::SET_STOPSIZE:
        nWanted = m_lineSent.nStopSize;
        break;
    case ComPort::SET_CONTROL:
        // Answers to the modem line commands carry their own values; only flow control is ours.
        if (nValue != ComPort::FlowNone && nValue != ComPort::FlowXonXoff && nValue != ComPort::FlowHardware)
            return;
        nWanted = m_lineSent.nFlow;
        break;
    default:
        return;
    }
    // An answer nobody waits for is the server reporting on its own (or a repeat).
    if (!(m_nAnswersDue & nBit))
        return;
    // Cleared before comparing, so a differing value is noted once: with 8 data bits sent and 7
    // answered, the note says "the server set 7 data bits, not 8 data bits".
    m_nAnswersDue &= ~nBit;
    if (nValue == nWanted)
        return;
    m_notes.push_back("the server set " + ComLineValueText(nCommand, nValue) + ", not " +
                      ComLineValueText(nCommand, nWanted));
}

std::string CTelnetComPort::TakeOutput()
{
    // Swapping hands over the bytes and leaves the member empty, so nothing is given out twice;
    // the other Take methods do the same.
    std::string str;
    str.swap(m_strOutput);
    return str;
}

std::string CTelnetComPort::TakeData()
{
    std::string str;
    str.swap(m_strData);
    return str;
}

std::vector<std::string> CTelnetComPort::TakeNotes()
{
    std::vector<std::string> notes;
    notes.swap(m_notes);
    return notes;
}
