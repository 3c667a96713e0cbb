#pragma once
// Runs a Lua script against an open console. The script sees a table `device` (keys,
// screen queries, waits) and the functions check, expect_text, sleep and log beside the
// standard libraries. It runs on the console's own thread: every wait turns the event
// loop, so the device's lines are answered while the script waits, and a hook turns it
// now and then while the script computes.
//
// A check records a result and the script goes on. A wait that runs out of time, a
// console that ends (the device left it or the link failed), a stop and the run's time
// limit end the script where it is. Lua errors unwind by longjmp: no C++ object with a
// destructor may be alive in a function of ours when one is raised (see ScriptFunction).

#include "console/keyreport.h"

#include <functional>
#include <string>
#include <vector>

class IScriptTarget;
struct CKeyChord;
struct lua_State;
struct lua_Debug;

struct CScriptCheck
{
    std::string strWhere; // "menu.lua:12"
    bool bPassed = false;
    std::string strMessage; // UTF-8
    std::string strScreen;  // the screen when it failed, UTF-8; empty for a pass
    long nAtMs = 0;         // by the target's clock
};

enum class ScriptEnd
{
    Finished,    // ran to its end (its checks may have failed)
    CheckFailed, // a wait ran out of time: recorded as a failed check, the script ended there
    LinkFailed,  // the console ended under the script
    ScriptError, // syntax or run-time error of the script itself
    Stopped,     // Stop() (the user), or the time limit
};

struct CScriptResult
{
    ScriptEnd end = ScriptEnd::Finished;
    std::string strMessage; // "menu.lua:12: ..." for every end but Finished, UTF-8
};

class CScriptEngine
{
public:
    explicit CScriptEngine(IScriptTarget &target);
    ~CScriptEngine();
    CScriptEngine(const CScriptEngine &) = delete;
    CScriptEngine &operator=(const CScriptEngine &) = delete;

    // strPath is opened; strShownName is how messages name the file ("menu.lua").
    CScriptResult Run(const std::string &strPath, const std::string &strShownName);
    // Ends the script at its next wait or line; callable from inside the script's waits.
    void Stop() { m_bStopRequested = true; }
    // The run ends as stopped once the target's clock passes this; -1 for no limit.
    void SetDeadline(long nMs) { m_nDeadlineMs = nMs; }

    const std::vector<CScriptCheck> &Checks() const { return m_vecChecks; }
    int FailedChecks() const;
    int CurrentLine() const { return m_nLine; }
    // The screen as reports show it (UTF-8).
    std::string ScreenText() const;

    std::function<void(int nLine)> m_onLine;                  // the script reached another line
    std::function<void(const CScriptCheck &check)> m_onCheck; // a check was recorded

    // Default for device.wait_text; device.idle's default quiet time.
    static constexpr int WAIT_TEXT_DEFAULT_MS = 3000;
    static constexpr int IDLE_DEFAULT_MS = 200;

private:
    enum class Abort
    {
        None,
        CheckFailed,
        LinkFailed,
        Stopped,
        TimeLimit,
    };
    enum class Wait
    {
        Met,
        TimedOut,
        Aborted, // m_abort says why
    };

    void RegisterApi();
    // Handles what arrives, sleeping until something does or until nUntilMs; false when
    // the run must end (m_abort set).
    bool PumpUntil(long nUntilMs);
    bool CheckAbort();
    // Device calls (keys, screen waits) also end when the device has left the console.
    class CDeviceCall
    {
    public:
        explicit CDeviceCall(CScriptEngine &engine) : m_engine(engine) { ++m_engine.m_nDeviceCalls; }
        ~CDeviceCall() { --m_engine.m_nDeviceCalls; }
        CDeviceCall(const CDeviceCall &) = delete;
        CDeviceCall &operator=(const CDeviceCall &) = delete;

    private:
        CScriptEngine &m_engine;
    };
    Wait WaitFor(const std::function<bool()> &isMet, long nTimeoutMs);
    bool PressChord(const CKeyChord &chord);
    bool SendReport();
    std::string Where(lua_State *L) const;
    void Record(lua_State *L, bool bPassed, const std::string &strMessage);
    long Now() const;

    // The Lua functions; each returns its result count, or -1 with the error on the stack.
    int Press(lua_State *L);
    int Keys(lua_State *L);
    int WaitText(lua_State *L);
    int Screen(lua_State *L);
    int Row(lua_State *L);
    int Cell(lua_State *L);
    int Title(lua_State *L);
    int Size(lua_State *L);
    int Idle(lua_State *L);
    int Reconnects(lua_State *L);
    int Check(lua_State *L);
    int ExpectText(lua_State *L);
    int Sleep(lua_State *L);
    int Log(lua_State *L);

    template <int (CScriptEngine::*Fn)(lua_State *)> static int ScriptFunction(lua_State *L);
    static void Hook(lua_State *L, lua_Debug *pAr);
    // An error for the script at the calling line: pushes it and returns -1.
    int Fail(lua_State *L, const std::string &strMessage);
    int Abandon(lua_State *L);

    IScriptTarget &m_target;
    lua_State *m_L = nullptr;
    CKeyReport m_keys;
    std::vector<CScriptCheck> m_vecChecks;
    Abort m_abort = Abort::None;
    std::string m_strAbortMessage;
    bool m_bStopRequested = false;
    long m_nDeadlineMs = -1;
    int m_nLine = 0;
    int m_nDeviceCalls = 0;
    std::string m_strShownName;
};
