#pragma once
// The simulated device: its end of the serial link, the protocol as the device
// speaks it, and the OSD menu it draws on the PC's console.
//
// In-process use (tests play the PC on the pseudo-terminal's slave side):
//
//     CDeviceOptions options;           // 16 x 40, CR LF, one reply at a time
//     CDeviceSim sim(options);
//     if (!sim.OpenPty())               // or sim.OpenDevice() for options.m_strDevice
//         fail(sim.ErrorText());
//     std::string strPath = sim.SlavePath();
//     sim.Start();                      // runs on its own thread
//     ...                               // open strPath, talk to the device
//     sim.Stop();                       // asks the thread to end and joins it
//
// The accessors may be called from any thread while the device runs. The device
// keeps its own descriptor of the slave open, so the PC side may close and reopen
// the path; bytes written while nobody has it open wait in the terminal's buffer.
//
// Device side of the protocol: the byte 0xA5 at the start of a line is the mode switch
// (answered "ALLCMDEXTSWITCHED"); "QZX" is answered "A" and ends a console run;
// "QZRM"/"QZRT" get the size answer and then the first screen; "QZK" + 16 hex digits is
// answered "A" and then acted on; a line beginning A, N or U is the PC's reply to the
// oldest screen command waiting for one; anything else is answered "U".

#include "devicemodel.h"
#include "deviceoptions.h"
#include "devicestats.h"
#include "devicetty.h"
#include "keydecoder.h"
#include "screenwriter.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

class CDeviceSim
{
public:
    explicit CDeviceSim(const CDeviceOptions &options);
    ~CDeviceSim(); // stops the thread, closes the link
    CDeviceSim(const CDeviceSim &) = delete;
    CDeviceSim &operator=(const CDeviceSim &) = delete;

    // Link. 1 / 0; on failure ErrorText says why.
    int OpenPty();    // a new pseudo-terminal; SlavePath is the PC's side
    int OpenDevice(); // options.m_strDevice with options.m_lineSettings
    const std::string &SlavePath() const { return m_strSlavePath; }
    std::string ErrorText() const;

    // Running. Run works on the calling thread until stopped, until --once is done or
    // until the link hangs up; 0, or 1 when the link failed. Start runs it on a thread
    // of its own (1 / 0). RequestStop may be called from a signal handler.
    int Run();
    int Start();
    void Stop();
    void RequestStop();

    // State, from any thread.
    bool IsRunning() const { return m_bRunning; }
    bool IsConsoleActive() const { return m_bActive; } // between the size answer and X
    bool HasHungUp() const { return m_bHungUp; }       // --hangup-after closed the link
    int Menu() const { return m_nMenu; }               // MENU_MAIN, MENU_INPUT, MENU_INFO, MENU_TEST
    int SelectedIndex() const { return m_nSelected; }  // item of the current menu
    CDeviceStats Stats() const;
    // Whether the device has taken nLines lines from the PC (the mode switch counts as one)
    // and, having acted on them, had no command queued or waiting to be written. It sends
    // nothing more then until the PC writes again.
    bool IsIdleAfter(long nLines) const { return m_nIdleAfterLines >= nLines; }
    // The latest lines, oldest first, without their line ends (at most LINES_KEPT).
    std::vector<std::string> ReceivedLines() const;
    std::vector<std::string> SentLines() const;

    static constexpr size_t LINES_KEPT = 256;

private:
    using Clock = std::chrono::steady_clock;

    struct COutLine
    {
        std::string m_strText;
        bool m_bExit = false;
        bool m_bGarbageDrawn = false; // the garbage dice were cast for this line
    };
    struct CInFlight
    {
        Clock::time_point m_sent;
        bool m_bCommand = true; // false: garbage
        bool m_bExit = false;
    };

    void ReadLink();
    void Feed(const char *pData, size_t nSize);
    void OnModeSwitch();
    void OnLine(const std::string &strLine);
    void AnswerLine(const std::string &strLine); // a reply letter, a request, or "unknown"
    void OnReply(char chLetter);
    void StartRun(int nMode);
    void OnReport(const uint8_t report[8]);
    void EndRun();
    void Queue(const std::vector<std::string> &vecLines);
    void Pump();
    void CheckTimeouts();
    void SendLine(const std::string &strText);
    std::string GarbageLine();
    void FlushOut();
    void FinalFlush();
    void OnLinkGone(int nErr);
    void HangUp();
    void Count(bool bReceived, const std::string &strLine);
    void Publish();

    CDeviceOptions m_options;
    CFd m_fdLink; // pty master or the device
    CFd m_fdSlave;
    CFd m_fdWake; // eventfd: RequestStop
    bool m_bPty = false;
    std::string m_strSlavePath;

    // Device thread only.
    std::string m_strIn;
    bool m_bSkipLf = false;
    std::string m_strOut;
    std::deque<COutLine> m_queue;
    std::deque<CInFlight> m_inFlight;
    CDeviceModel m_model;
    CScreenWriter m_writer;
    CKeyDecoder m_decoder;
    int m_nExitsSeen = 0;
    long m_nLinesIn = 0;
    bool m_bEnding = false; // X sent, waiting for its reply
    bool m_bStalled = false;
    bool m_bQuit = false;
    bool m_bPaused = false; // the pty has no PC side; wait a little
    bool m_bLinkFailed = false;
    std::mt19937 m_rng;

    std::atomic<bool> m_bRunning{false};
    std::atomic<bool> m_bActive{false};
    std::atomic<bool> m_bHungUp{false};
    std::atomic<int> m_nMenu{MENU_MAIN};
    std::atomic<int> m_nSelected{0};
    std::atomic<long> m_nIdleAfterLines{0}; // m_nLinesIn when last idle, -1 while busy

    mutable std::mutex m_mutex; // guards the members below
    CDeviceStats m_stats;
    std::deque<std::string> m_dqReceived;
    std::deque<std::string> m_dqSent;
    std::string m_strError;

    std::thread m_thread;
};
