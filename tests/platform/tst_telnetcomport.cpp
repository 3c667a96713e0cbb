// The Telnet serial port control client against the byte sequences of the Com Port Control
// Option: offers, commands and their escaping, the server's answers, data escaping.

#include "platform/networkdevice.h"
#include "platform/telnetcomport.h"

#include "bytes.h"

#include <QtTest>

namespace {

// IAC DO 44: the server's yes to the client's WILL 44, the offer of serial port control.
const std::string DO_COMPORT = Bytes({255, 253, 44});

// A client whose offer the server has accepted, its offers already taken.
struct CAgreed
{
    CTelnetComPort port;
    CAgreed()
    {
        // The order matters: the offers are made, then accepted. The output is drained after both
        // steps, so a test sees just what its own calls produce.
        port.Start();
        port.TakeOutput();
        port.Receive(DO_COMPORT.data(), DO_COMPORT.size());
        port.TakeOutput();
    }
    void Receive(const std::string &str) { port.Receive(str.data(), str.size()); }
};

// Sets the rate alone. The expected bytes below therefore rest on CComLine's defaults: 8 data
// bits, no parity, one stop bit, no flow control, DTR and RTS off.
CComLine Line57600()
{
    CComLine line;
    line.nBaud = 57600;
    return line;
}

} // namespace

// Qt has no metatype of its own for std::string; the data tables use it as a column so that bytes
// of 0 and 255 pass through unchanged.
Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(CComLine)

class TstTelnetComPort : public QObject
{
    Q_OBJECT
private slots:
    void offersBinaryAndPortControl();
    void agreementAndRefusal();
    void firstLineSentInFull_data();
    void firstLineSentInFull();
    void onlyChangesSentLater();
    void lineWaitsForAgreement();
    void answersChecked_data();
    void answersChecked();
    void dataEscapedBothWays();
    void escapeSplitAcrossReads();
    void notificationsTakenIn();
    void malformedMessagesNoted();
    void dcbToComLine();
};

// The bytes are WILL and DO for binary (0), WILL and DO for suppress go-ahead (3), then WILL alone
// for port control (44), since the client is the side that sends commands. Until the server
// answers, the agreement stays Pending.
void TstTelnetComPort::offersBinaryAndPortControl()
{
    CTelnetComPort port;
    port.Start();
    QCOMPARE(port.TakeOutput(), Bytes({255, 251, 0, 255, 253, 0, 255, 251, 3, 255, 253, 3, 255, 251, 44}));
    QCOMPARE(port.GetAgreement(), CTelnetComPort::Agreement::Pending);
}

void TstTelnetComPort::agreementAndRefusal()
{
    CTelnetComPort agreed;
    agreed.Start();
    agreed.Receive(DO_COMPORT.data(), DO_COMPORT.size());
    QCOMPARE(agreed.GetAgreement(), CTelnetComPort::Agreement::Agreed);

    CTelnetComPort refused;
    refused.Start();
    refused.TakeOutput();
    // IAC DONT 44, the server's no to the offer.
    const std::string dont = Bytes({255, 254, 44});
    refused.Receive(dont.data(), dont.size());
    QCOMPARE(refused.GetAgreement(), CTelnetComPort::Agreement::Refused);
    // A refusal of our offer is final: nothing is answered to it.
    QCOMPARE(refused.TakeOutput(), std::string());

    // An option we do not speak (echo) is refused once.
    CTelnetComPort echo;
    // IAC WILL 1, answered with IAC DONT 1. This client was never started, so the refusal is its
    // whole output.
    const std::string willEcho = Bytes({255, 251, 1});
    echo.Receive(willEcho.data(), willEcho.size());
    QCOMPARE(echo.TakeOutput(), Bytes({255, 254, 1}));
}

void TstTelnetComPort::firstLineSentInFull_data()
{
    QTest::addColumn<CComLine>("line");
    QTest::addColumn<std::string>("expected");
    // Wraps a body as IAC SB 44 ... IAC SE. It does not escape the body, so a row with a value
    // byte of 255 has to write it twice itself.
    const auto sb = [](std::initializer_list<int> body) {
        return Bytes({255, 250, 44}) + Bytes(body) + Bytes({255, 240});
    };
    // In order: data size 8, parity none, one stop bit, no flow control, DTR off (9) and RTS off
    // (12). The last three share command 5 and differ by value.
    const std::string strTail8N1 =
        sb({2, 8}) + sb({3, 1}) + sb({4, 1}) + sb({5, 1}) + sb({5, 9}) + sb({5, 12});

    // The rate goes out as four bytes, high byte first: 57600 is 0xE100, hence 0, 0, 0xE1, 0x00.
    QTest::newRow("57600 8N1") << Line57600() << sb({1, 0, 0, 0xE1, 0x00}) + strTail8N1;
    CComLine line = Line57600();
    // A value byte of 255 is doubled inside the subnegotiation.
    line.nBaud = 0x0000FFFF;
    QTest::newRow("baud with 0xFF bytes") << line << sb({1, 0, 0, 255, 255, 255, 255}) + strTail8N1;
    line = Line57600();
    line.nDataSize = 7;
    line.nParity = ComPort::ParityEven;
    line.nStopSize = ComPort::StopSize2;
    line.nFlow = ComPort::FlowHardware;
    line.bRts = true;
    // Under hardware flow control the server drives RTS: no RTS command.
    QTest::newRow("7E2 RTS/CTS") << line
                                 << sb({1, 0, 0, 0xE1, 0x00}) + sb({2, 7}) + sb({3, 3}) + sb({4, 2}) +
                                        sb({5, 3}) + sb({5, 9});
}

// The whole output is compared, so the order of the commands counts as well as their content.
// Nothing has answered yet, so the wait must still be on.
void TstTelnetComPort::firstLineSentInFull()
{
    QFETCH(CComLine, line);
    QFETCH(std::string, expected);
    CAgreed client;
    client.port.SetLine(line);
    QCOMPARE(client.port.TakeOutput(), expected);
    QVERIFY(client.port.AnswersPending());
}

// A new line is compared with the last one sent, even though the server has answered nothing.
// Going from 57600 to 9600 (0x2580) sends the baud command alone, and repeating the same line
// sends nothing.
void TstTelnetComPort::onlyChangesSentLater()
{
    CAgreed client;
    client.port.SetLine(Line57600());
    client.port.TakeOutput();
    CComLine line = Line57600();
    line.nBaud = 9600;
    client.port.SetLine(line);
    QCOMPARE(client.port.TakeOutput(), Bytes({255, 250, 44, 1, 0, 0, 0x25, 0x80, 255, 240}));
    client.port.SetLine(line);
    QCOMPARE(client.port.TakeOutput(), std::string());
}

// A line set while the offer is pending must be held back and go out once the server's DO comes
// in; commands for an option not yet agreed would break the protocol.
void TstTelnetComPort::lineWaitsForAgreement()
{
    CTelnetComPort port;
    port.Start();
    port.TakeOutput();
    port.SetLine(Line57600());
    QCOMPARE(port.TakeOutput(), std::string());
    port.Receive(DO_COMPORT.data(), DO_COMPORT.size());
    // Searched for instead of compared whole, because the baud command is followed by the rest of
    // the first line.
    QVERIFY(port.TakeOutput().find(Bytes({255, 250, 44, 1, 0, 0, 0xE1, 0x00, 255, 240})) !=
            std::string::npos);
}

// The server answers with the command's number plus 100: 101 for baud, 103 for parity, 105 for
// flow control. Each row is checked against the line that was sent, 57600 8N1 without flow
// control; a differing value gives a note, an equal one none.
void TstTelnetComPort::answersChecked_data()
{
    QTest::addColumn<std::string>("answer");
    QTest::addColumn<QString>("note");
    QTest::newRow("baud kept") << Bytes({255, 250, 44, 101, 0, 0, 0xE1, 0x00, 255, 240}) << QString();
    QTest::newRow("baud changed") << Bytes({255, 250, 44, 101, 0, 0, 0x25, 0x80, 255, 240})
                                  << "the server set 9600 baud, not 57600 baud";
    // Parity value 3 is even, while 1 (none) was sent.
    QTest::newRow("parity refused") << Bytes({255, 250, 44, 103, 3, 255, 240})
                                    << "the server set parity even, not parity none";
    QTest::newRow("flow changed") << Bytes({255, 250, 44, 105, 2, 255, 240})
                                  << "the server set XON/XOFF, not no handshake";
    // The answer to the DTR command carries the DTR state, no flow control value.
    QTest::newRow("DTR answer") << Bytes({255, 250, 44, 105, 9, 255, 240}) << QString();
}

void TstTelnetComPort::answersChecked()
{
    QFETCH(std::string, answer);
    QFETCH(QString, note);
    CAgreed client;
    client.port.SetLine(Line57600());
    client.Receive(answer);
    const std::vector<std::string> notes = client.port.TakeNotes();
    if (note.isEmpty()) {
        QVERIFY(notes.empty());
    } else {
        QCOMPARE(notes.size(), size_t(1));
        QCOMPARE(QString::fromStdString(notes[0]), note);
    }
    // Every answer of the five checked settings ends the wait.
    for (const int nCommand : {101, 102, 103, 104, 105}) {
        // These are the values asked for: 57600 for baud, 8 for the data size, and 1 for parity,
        // stop size and flow control alike. DTR and RTS get no answers of their own here, and the
        // wait must end without them.
        const std::string strValue =
            nCommand == 101 ? Bytes({0, 0, 0xE1, 0}) : Bytes({nCommand == 102 ? 8 : 1});
        client.Receive(Bytes({255, 250, 44, nCommand}) + strValue + Bytes({255, 240}));
    }
    QVERIFY(!client.port.AnswersPending());
}

// Only 0xFF is doubled on the way out and halved on the way in. CR and LF pass as they are, with
// nothing added after the CR.
void TstTelnetComPort::dataEscapedBothWays()
{
    CAgreed client;
    const std::string strOut = Bytes({'A', 0xFF, 'B', 0x0D, 0x0A});
    client.port.SendData(strOut.data(), strOut.size());
    QCOMPARE(client.port.TakeOutput(), Bytes({'A', 0xFF, 0xFF, 'B', 0x0D, 0x0A}));
    client.Receive(Bytes({'x', 0xFF, 0xFF, 'y', 0x0A}));
    QCOMPARE(client.port.TakeData(), Bytes({'x', 0xFF, 'y', 0x0A}));
}

void TstTelnetComPort::escapeSplitAcrossReads()
{
    CAgreed client;
    // An escape and a subnegotiation cut between two reads, data around them.
    client.Receive(Bytes({'a', 0xFF}));
    // The first 0xFF completes the one that ended the previous read, giving a single data byte.
    // The message then stops before its value, so the parser has to keep its state between calls.
    client.Receive(Bytes({0xFF, 'b', 255, 250, 44, 107}));
    client.Receive(Bytes({0x30, 255, 240, 'c'}));
    QCOMPARE(client.port.TakeData(), Bytes({'a', 0xFF, 'b', 'c'}));
    QCOMPARE(client.port.GetModemState(), 0x30);
}

// 106 carries the line state and 107 the modem state. Both come unasked, so they update the stored
// state without leaving a note.
void TstTelnetComPort::notificationsTakenIn()
{
    CAgreed client;
    client.Receive(Bytes({255, 250, 44, 106, 0x10, 255, 240, 255, 250, 44, 107, 0x80, 255, 240}));
    QCOMPARE(client.port.GetLineState(), 0x10);
    QCOMPARE(client.port.GetModemState(), 0x80);
    QVERIFY(client.port.TakeNotes().empty());
}

void TstTelnetComPort::malformedMessagesNoted()
{
    CAgreed client;
    // Empty, a client's own command, a baud answer of two bytes: noted, no data made of them.
    client.Receive(
        Bytes({255, 250, 44, 255, 240, 255, 250, 44, 1, 0, 255, 240, 255, 250, 44, 101, 1, 2, 255, 240}));
    // One note for each bad message. Each was closed by IAC SE, so the parser finds the start of
    // the next one and none of their bytes turn up as data.
    QCOMPARE(client.port.TakeNotes().size(), size_t(3));
    QCOMPARE(client.port.TakeData(), std::string());
}

void TstTelnetComPort::dcbToComLine()
{
    DCB dcb;
    dcb.BaudRate = 19200;
    dcb.ByteSize = 7;
    dcb.Parity = Parity::Odd;
    dcb.StopBits = StopBits::OnePointFive;
    // XON/XOFF and RTS/CTS are both switched on, to force the choice checked below.
    dcb.fOutX = dcb.fInX = 1;
    dcb.fOutxCtsFlow = 1;
    dcb.fRtsControl = RtsControl::Handshake;
    // The conversion is a static function of the DCB alone, so no device or connection is needed.
    const CComLine line = CNetworkSerialDevice::ComLineFromDcb(dcb);
    QCOMPARE(line.nBaud, 19200u);
    QCOMPARE(line.nDataSize, uint8_t(7));
    QCOMPARE(line.nParity, ComPort::ParityOdd);
    QCOMPARE(line.nStopSize, ComPort::StopSize1_5);
    // One flow control per direction in the option: hardware wins over XON/XOFF.
    QCOMPARE(line.nFlow, ComPort::FlowHardware);
    // Nothing above sets a DTR control, so this result rests on the values a DCB starts with.
    QVERIFY(!line.bDtr);
}

QTEST_APPLESS_MAIN(TstTelnetComPort)
#include "tst_telnetcomport.moc"
