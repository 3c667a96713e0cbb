#pragma once
// The PC's end of the link for the simulator tests: opens the slave side (or adopts a
// descriptor), writes PC lines and reads device lines with a time-out.

#include "devicesim.h"
#include "waituntil.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CPcSide
{
public:
    CPcSide() = default;
    ~CPcSide() { Close(); }
    CPcSide(const CPcSide &) = delete;
    CPcSide &operator=(const CPcSide &) = delete;

    bool Open(const std::string &strPath); // raw, non-blocking
    void Adopt(int nFd);                   // e.g. the master of a pty the test made
    void Close();
    int Fd() const { return m_nFd; }

    bool Write(std::string_view strBytes);
    bool WriteLine(std::string_view strText) { return Write(std::string(strText) + "\r\n"); }
    // The next device line without its CR LF; nullopt when none arrives in time.
    std::optional<std::string> ReadLine(int nTimeoutMs = 2000);
    // Reads device lines up to and including "QZS", answering each with nReply + CR LF
    // (0: not at all). Empty when the screen does not end in time.
    std::vector<std::string> ReadScreen(char chReply = 'A', int nTimeoutMs = 3000);
    // Mode switch, exit, console request; the size answer, empty on a missing answer.
    std::string Handshake(std::string_view strRequest = "QZRM");
    // True when no byte arrives for nMs.
    bool Quiet(int nMs);
    // Reads the device's lines, answering each command but its exit with "A", until the
    // device has taken all this side wrote and has nothing more to send. The lines read;
    // they end early when the device does not settle in time.
    std::vector<std::string> AnswerUntilIdle(const CDeviceSim &sim);

private:
    int m_nFd = -1;
    std::string m_strBuffer;
    // Lines as the device counts them: written (a mode switch is one) and read.
    long m_nLinesWritten = 0;
    long m_nLinesRead = 0;
    bool m_bLineStart = true;
    bool m_bAfterCr = false;
};

// A device on a new pty, running on its thread, with pc open on the slave side;
// null when the pty could not be made.
std::unique_ptr<CDeviceSim> StartDevice(const CDeviceOptions &options, CPcSide &pc);
