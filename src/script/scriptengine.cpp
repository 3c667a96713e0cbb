/*
 * Runs a Lua script that works a device's console. Run loads the text, registers the functions and
 * calls the script; each registered function goes through ScriptFunction, which turns a negative
 * result into a Lua error. Functions that wait use PumpUntil, directly or through WaitFor, so the
 * event loop keeps running on the script's own thread. m_abort holds the reason the run must end:
 * once set it stays for the run, and the hook raises it again if the script catches the error. Run
 * finally turns m_abort, or else Lua's status, into the result.
 */
#include "script/scriptengine.h"

#include "console/codepagetext.h"
#include "console/devicescreen.h"
#include "console/keynames.h"
#include "engine/clock.h"
#include "engine/commlog.h"
#include "engine/linkengine.h"
#include "script/eventwait.h"
#include "script/screenquery.h"
#include "script/scripttarget.h"

#include <QCoreApplication>
#include <QFile>

#include <lua.hpp>

#include <algorithm>
#include <climits>
#include <cstdio>

namespace {

// Thrown (as a light userdata) to end the script from inside: not an error of the script.
char s_abandonKey;

// A key report that gets neither a reply nor a time-out in this long means the link
// engine itself is stuck.
constexpr long KEY_REPORT_WAIT_MS = 60000;
// One day is 86,400,000 ms, which fits the 32-bit long of Windows.
constexpr long AWAY_WAIT_MS = 24L * 3600 * 1000;
// Instructions between two turns of the event loop while the script computes.
constexpr int HOOK_COUNT = 10000;

CScriptEngine *Self(lua_State *L)
{
    // Run stores the pointer in the main state's extra space. Lua copies that space into each new
    // coroutine, so this works inside coroutines too.
    return *static_cast<CScriptEngine **>(lua_getextraspace(L));
}

std::string ToUtf8(const std::string &strDeviceBytes)
{
    return FromCodePage(strDeviceBytes).toStdString();
}

std::string ToDevice(const std::string &strUtf8)
{
    return ToCodePage(QString::fromStdString(strUtf8));
}

// Arguments are read without luaL_check*, which would unwind through our frames.
bool ArgText(lua_State *L, int nArg, std::string &str)
{
    // The type is tested first because lua_tolstring gives null for other types. A number is
    // accepted and turned into a string in its stack slot.
    if (lua_type(L, nArg) != LUA_TSTRING && lua_type(L, nArg) != LUA_TNUMBER)
        return false;
    size_t n = 0;
    const char *p = lua_tolstring(L, nArg, &n);
    str.assign(p, n);
    return true;
}

bool ArgInteger(lua_State *L, int nArg, long long &n)
{
    int bIsNumber = 0;
    // Lua converts where no value is lost: 3, 3.0 and "3" are accepted, 3.5 and "x" are not.
    const lua_Integer v = lua_tointegerx(L, nArg, &bIsNumber);
    n = v;
    return bIsNumber != 0;
}

// An optional integer argument: nil or absent gives nDefault.
bool ArgOptInteger(lua_State *L, int nArg, long long nDefault, long long &n)
{
    if (lua_isnoneornil(L, nArg)) {
        n = nDefault;
        return true;
    }
    return ArgInteger(L, nArg, n);
}

std::string Quoted(const std::string &str)
{
    return "\"" + str + "\"";
}

} // namespace

CScriptEngine::CScriptEngine(IScriptTarget &target) : m_target(target), m_keys(target.Clock()) {}

CScriptEngine::~CScriptEngine()
{
    if (m_L)
        lua_close(m_L);
}

long CScriptEngine::Now() const
{
    return m_target.Clock().NowMs();
}

int CScriptEngine::FailedChecks() const
{
    return static_cast<int>(std::count_if(m_vecChecks.begin(), m_vecChecks.end(),
                                          [](const CScriptCheck &c) { return !c.bPassed; }));
}

CScriptResult CScriptEngine::Run(const std::string &strPath, const std::string &strShownName)
{
    // What the previous run left is cleared, including a stop requested before this point. The
    // deadline and the callbacks are not touched.
    m_strShownName = strShownName;
    m_vecChecks.clear();
    m_abort = Abort::None;
    m_strAbortMessage.clear();
    m_bStopRequested = false;
    m_nLine = 0;
    m_keys.Reset();

    CScriptResult result;
    QFile file(QString::fromStdString(strPath));
    if (!file.open(QIODevice::ReadOnly)) {
        result.end = ScriptEnd::ScriptError;
        result.strMessage = strShownName + ": cannot read the script: " + file.errorString().toStdString();
        return result;
    }
    const QByteArray source = file.readAll();
    file.close();

    // An earlier state must be closed before its pointer is overwritten.
    if (m_L)
        lua_close(m_L);
    m_L = luaL_newstate();
    if (!m_L) {
        result.end = ScriptEnd::ScriptError;
        result.strMessage = strShownName + ": not enough memory for the script";
        return result;
    }
    *static_cast<CScriptEngine **>(lua_getextraspace(m_L)) = this;
    luaL_openlibs(m_L);
    RegisterApi();
    // The line event keeps m_nLine current; the count event also reaches a long loop that stays on
    // one line.
    lua_sethook(m_L, &CScriptEngine::Hook, LUA_MASKLINE | LUA_MASKCOUNT, HOOK_COUNT);

    // Text only: a precompiled chunk could crash the interpreter.
    const std::string strChunk = "@" + strShownName;
    // The leading '@' marks the chunk name as a file name, so Lua's messages begin with the shown
    // name and the line.
    int nStatus =
        luaL_loadbufferx(m_L, source.constData(), static_cast<size_t>(source.size()), strChunk.c_str(), "t");
    // The script runs only if it loaded. Either failure leaves its error value on top of the stack
    // for the code below.
    if (nStatus == LUA_OK)
        nStatus = lua_pcall(m_L, 0, 0, 0);

    // m_abort is looked at before Lua's status, since the error raised for an abort is a light
    // userdata with no message in it.
    if (m_abort != Abort::None) {
        // Also when the script caught the end with pcall and went on to its end.
        result.strMessage = m_strAbortMessage;
        switch (m_abort) {
        // Both cases have already recorded a failed check, so the run ends as a failed check and
        // not as an error.
        case Abort::CheckFailed:
        case Abort::TimeLimit:
            result.end = ScriptEnd::CheckFailed;
            break;
        case Abort::LinkFailed:
            result.end = ScriptEnd::LinkFailed;
            break;
        default:
            result.end = ScriptEnd::Stopped;
            break;
        }
    } else if (nStatus != LUA_OK) {
        result.end = ScriptEnd::ScriptError;
        // Null when the script raised something that is neither string nor number, such as
        // error({}).
        const char *pszError = lua_tostring(m_L, -1);
        result.strMessage = pszError ? pszError : strShownName + ": error object is not a string";
    }
    // The message has to be copied before this, because pszError points into memory the state
    // owns.
    lua_close(m_L);
    m_L = nullptr;
    return result;
}

// Makes a plain Lua C function out of a member. The member returns its number of results, or a
// negative value after pushing an error value.
template <int (CScriptEngine::*Fn)(lua_State *)> int CScriptEngine::ScriptFunction(lua_State *L)
{
    // The member's C++ objects are gone before lua_error unwinds this frame.
    const int nResults = (Self(L)->*Fn)(L);
    if (nResults < 0)
        return lua_error(L);
    return nResults;
}

void CScriptEngine::RegisterApi()
{
    lua_State *L = m_L;
    // The null pair ends the list for luaL_newlib. These become fields of the global table
    // "device"; the functions registered below it are globals themselves.
    static const luaL_Reg s_device[] = {
        {"press", &ScriptFunction<&CScriptEngine::Press>},
        {"keys", &ScriptFunction<&CScriptEngine::Keys>},
        {"wait_text", &ScriptFunction<&CScriptEngine::WaitText>},
        {"screen", &ScriptFunction<&CScriptEngine::Screen>},
        {"row", &ScriptFunction<&CScriptEngine::Row>},
        {"cell", &ScriptFunction<&CScriptEngine::Cell>},
        {"title", &ScriptFunction<&CScriptEngine::Title>},
        {"size", &ScriptFunction<&CScriptEngine::Size>},
        {"idle", &ScriptFunction<&CScriptEngine::Idle>},
        {"reconnects", &ScriptFunction<&CScriptEngine::Reconnects>},
        {nullptr, nullptr},
    };
    luaL_newlib(L, s_device);
    lua_setglobal(L, "device");
    lua_register(L, "check", &ScriptFunction<&CScriptEngine::Check>);
    lua_register(L, "expect_text", &ScriptFunction<&CScriptEngine::ExpectText>);
    lua_register(L, "sleep", &ScriptFunction<&CScriptEngine::Sleep>);
    lua_register(L, "log", &ScriptFunction<&CScriptEngine::Log>);
}

void CScriptEngine::Hook(lua_State *L, lua_Debug *pAr)
{
    // Declared outside the block so that the error is raised after the block's work is done;
    // lua_error does not return.
    bool bAbandon = false;
    {
        CScriptEngine *pSelf = Self(L);
        if (pAr->event == LUA_HOOKLINE) {
            // Consecutive line events for the same line are reported once, so a loop written on
            // one line does not flood the listener.
            if (pAr->currentline != pSelf->m_nLine) {
                pSelf->m_nLine = pAr->currentline;
                if (pSelf->m_onLine)
                    pSelf->m_onLine(pSelf->m_nLine);
            }
        } else {
            // A script that computes for a while still has its link answered.
            QCoreApplication::processEvents();
        }
        // Checked at every hook event, so a script that catches the abandon error with pcall gets
        // it again at its next line.
        bAbandon = pSelf->CheckAbort();
    }
    if (bAbandon) {
        lua_pushlightuserdata(L, &s_abandonKey);
        lua_error(L);
    }
}

// Sets m_abort the first time a reason to end is found and returns true from then on. A requested
// stop goes before the deadline, and the deadline before the console's state.
bool CScriptEngine::CheckAbort()
{
    if (m_abort != Abort::None)
        return true;
    std::string strReason;
    // A negative deadline means that the run has no time limit.
    if (m_bStopRequested) {
        m_abort = Abort::Stopped;
        m_strAbortMessage = m_strShownName + ":" + std::to_string(m_nLine) + ": stopped";
    } else if (m_nDeadlineMs >= 0 && Now() >= m_nDeadlineMs) {
        // With m_abort set first, a CheckAbort reached from the callback returns at once and does
        // not record this check again.
        m_abort = Abort::TimeLimit;
        const std::string strWhere = m_strShownName + ":" + std::to_string(m_nLine);
        m_strAbortMessage = strWhere + ": the run's time limit ran out";
        CScriptCheck check{strWhere, false, "the run's time limit ran out", ScreenText(), Now()};
        m_vecChecks.push_back(check);
        if (m_onCheck)
            m_onCheck(check);
    } else if (const IScriptTarget::State state = m_target.ConsoleState(strReason);
               state == IScriptTarget::State::Failed ||
               (state == IScriptTarget::State::DeviceLeft && m_nDeviceCalls > 0)) {
        // A failed console ends the script at any time, one the device left only while
        // m_nDeviceCalls is above zero. With the count at zero a script can go on checking the
        // last screen.
        m_abort = Abort::LinkFailed;
        m_strAbortMessage = m_strShownName + ":" + std::to_string(m_nLine) + ": " + strReason;
    }
    return m_abort != Abort::None;
}

// Handles events once, for at most the time up to nUntilMs, and returns false when the run must
// end. True does not mean the time has come: any event ends the wait early, so callers loop and
// test their own condition.
bool CScriptEngine::PumpUntil(long nUntilMs)
{
    if (CheckAbort())
        return false;
    // Waiting no longer than the deadline lets the check below see it in time: with nUntilMs 5000
    // and a deadline of 3000 the wait ends by 3000.
    if (m_nDeadlineMs >= 0)
        nUntilMs = std::min(nUntilMs, m_nDeadlineMs);
    const long nLeft = nUntilMs - Now();
    if (nLeft > 0) {
        WaitForAnyEvent(static_cast<int>(std::min<long>(nLeft, INT_MAX)));
    } else {
        // Even when no time is left, pending events get one turn.
        QCoreApplication::processEvents();
    }
    return !CheckAbort();
}

// Waits until isMet holds. It is tested first, so a time-out of 0 still succeeds if the condition
// already holds, and a condition that is met wins over an abort or a time-out found in the same
// round.
CScriptEngine::Wait CScriptEngine::WaitFor(const std::function<bool()> &isMet, long nTimeoutMs)
{
    const long nEnd = Now() + nTimeoutMs;
    for (;;) {
        if (isMet())
            return Wait::Met;
        if (CheckAbort())
            return Wait::Aborted;
        if (Now() >= nEnd)
            return Wait::TimedOut;
        if (!PumpUntil(nEnd))
            return Wait::Aborted;
    }
}

// Sends the present key state and returns once the link's queue is empty again, so one report is
// done before the next is built. False means that m_abort is set.
bool CScriptEngine::SendReport()
{
    uint8_t report[KEY_REPORT_BYTES];
    m_keys.BuildReport(report); // sent whether due or not: each press and release is a report
    const std::string strText = CKeyReport::WireText(report);
    CLinkEngine &link = m_target.Link();
    // A device that went away takes no keys; they wait for its return (or the run's end).
    Wait wait = WaitFor([this] { return !m_target.IsDeviceAway(); }, AWAY_WAIT_MS);
    // Each wait starts only after the one before it was met, and has its own limit.
    if (wait == Wait::Met)
        wait = WaitFor([&link] { return !link.IsTxQueueFull(); }, KEY_REPORT_WAIT_MS);
    // A report the queue refuses is handled like a time-out and ends the run as a link failure.
    if (wait == Wait::Met && !m_target.QueueKeyReport(strText))
        wait = Wait::TimedOut;
    if (wait == Wait::Met)
        wait = WaitFor([&link] { return link.IsTxQueueEmpty(); }, KEY_REPORT_WAIT_MS);
    // A reason that is already set is kept.
    if (wait == Wait::TimedOut && m_abort == Abort::None) {
        m_abort = Abort::LinkFailed;
        m_strAbortMessage = m_strShownName + ":" + std::to_string(m_nLine) +
                            ": the link took no key report for " + std::to_string(KEY_REPORT_WAIT_MS / 1000) +
                            " s";
    }
    return wait == Wait::Met;
}

// One press makes two reports. For a key with two modifiers the first report has all three keys
// down; the second is built after all three have gone up, the modifiers in reverse order.
bool CScriptEngine::PressChord(const CKeyChord &chord)
{
    if (CheckAbort())
        return false;
    for (int nVk : chord.vecModifiers)
        m_keys.KeyEvent(KeyMessage::Down, static_cast<unsigned>(nVk));
    m_keys.KeyEvent(KeyMessage::Down, static_cast<unsigned>(chord.nVk));
    // The keys stay down in m_keys here; the run is ending, and the next Run resets them.
    if (!SendReport())
        return false;
    m_keys.KeyEvent(KeyMessage::Up, static_cast<unsigned>(chord.nVk));
    for (auto it = chord.vecModifiers.rbegin(); it != chord.vecModifiers.rend(); ++it)
        m_keys.KeyEvent(KeyMessage::Up, static_cast<unsigned>(*it));
    return SendReport();
}

std::string CScriptEngine::Where(lua_State *L) const
{
    lua_Debug ar;
    // Level 1 is the caller of the running C function. When that is itself a C function, as in
    // pcall(check, false), it has no current line, and the last line the hook saw is used.
    if (lua_getstack(L, 1, &ar) && lua_getinfo(L, "Sl", &ar) && ar.currentline > 0)
        return std::string(ar.short_src) + ":" + std::to_string(ar.currentline);
    return m_strShownName + ":" + std::to_string(m_nLine);
}

std::string CScriptEngine::ScreenText() const
{
    // The dump is put together in the device's bytes and converted as a whole, title included.
    return ToUtf8(ScreenDump(m_target.Screen().m_grid, m_target.Title()));
}

void CScriptEngine::Record(lua_State *L, bool bPassed, const std::string &strMessage)
{
    // The screen is kept for failed checks only.
    CScriptCheck check{Where(L), bPassed, strMessage, bPassed ? std::string() : ScreenText(), Now()};
    m_vecChecks.push_back(check);
    if (m_onCheck)
        m_onCheck(check);
}

// Raises an ordinary script error with its place in front. Unlike an abandon, the script can catch
// it with pcall and carry on, since m_abort stays unset.
int CScriptEngine::Fail(lua_State *L, const std::string &strMessage)
{
    const std::string strError = Where(L) + ": " + strMessage;
    lua_pushlstring(L, strError.data(), strError.size());
    return -1;
}

// Used when m_abort is already set: the value pushed only unwinds the script, and Run takes the
// reason from m_abort.
int CScriptEngine::Abandon(lua_State *L)
{
    lua_pushlightuserdata(L, &s_abandonKey);
    return -1;
}

int CScriptEngine::Press(lua_State *L)
{
    const CDeviceCall deviceCall(*this);
    std::string strName, strError;
    if (!ArgText(L, 1, strName))
        return Fail(L, "device.press wants a key name");
    CKeyChord chord;
    if (!ParseKeyChord(strName, chord, strError))
        return Fail(L, strError);
    return PressChord(chord) ? 0 : Abandon(L);
}

int CScriptEngine::Keys(lua_State *L)
{
    const CDeviceCall deviceCall(*this);
    std::string strNames, strError;
    if (!ArgText(L, 1, strNames))
        return Fail(L, "device.keys wants key names separated by blanks");
    std::vector<CKeyChord> vecChords;
    // The whole list is parsed before the first key goes out, so a wrong name at its end sends
    // nothing.
    if (!ParseKeyList(strNames, vecChords, strError))
        return Fail(L, strError);
    for (const CKeyChord &chord : vecChords) {
        if (!PressChord(chord))
            return Abandon(L);
    }
    return 0;
}

int CScriptEngine::WaitText(lua_State *L)
{
    const CDeviceCall deviceCall(*this);
    std::string strText;
    long long nTimeout = 0;
    // An empty text is refused at once; FindScreenText does not find one, so the call could only
    // time out.
    if (!ArgText(L, 1, strText) || strText.empty())
        return Fail(L, "device.wait_text wants a text");
    if (!ArgOptInteger(L, 2, WAIT_TEXT_DEFAULT_MS, nTimeout) || nTimeout < 0)
        return Fail(L, "device.wait_text: the time-out is a number of milliseconds");
    const std::string strBytes = ToDevice(strText);
    // The reference is held through the wait. CScriptConsole rebuilds its grid in place after a
    // reconnect, so the search then reads the new screen.
    const CCharGrid &grid = m_target.Screen().m_grid;
    unsigned nRow = 0, nCol = 0;
    const Wait wait =
        WaitFor([&] { return FindScreenText(grid, strBytes, nRow, nCol); }, static_cast<long>(nTimeout));
    if (wait == Wait::Met) {
        // Positions found from 0 go to the script from 1: row 0, column 4 is returned as 1, 5.
        lua_pushinteger(L, nRow + 1);
        lua_pushinteger(L, nCol + 1);
        return 2;
    }
    if (wait == Wait::TimedOut) {
        const std::string strMessage =
            Quoted(strText) + " did not appear within " + std::to_string(nTimeout) + " ms";
        // A text that does not appear ends the script, unlike a failed check or expect_text, which
        // lets it go on. It is recorded first, so the report has the screen of that moment.
        Record(L, false, strMessage);
        m_abort = Abort::CheckFailed;
        m_strAbortMessage = Where(L) + ": " + strMessage;
    }
    return Abandon(L);
}

int CScriptEngine::Screen(lua_State *L)
{
    const CCharGrid &grid = m_target.Screen().m_grid;
    lua_createtable(L, static_cast<int>(grid.m_nRows), 0);
    for (unsigned nRow = 0; nRow < grid.m_nRows; ++nRow) {
        const std::string str = ToUtf8(ScreenRowText(grid, nRow));
        lua_pushlstring(L, str.data(), str.size());
        // The row text is on top and the table below it at -2; the call pops the text, so the
        // table is on top again for the next row. Row 0 is stored at index 1.
        lua_rawseti(L, -2, static_cast<lua_Integer>(nRow) + 1);
    }
    return 1;
}

int CScriptEngine::Row(lua_State *L)
{
    const CCharGrid &grid = m_target.Screen().m_grid;
    long long nRow = 0;
    // The range is tested on the 64-bit value, before the cast to unsigned could wrap a large or
    // negative number into a valid row.
    if (!ArgInteger(L, 1, nRow) || nRow < 1 || nRow > static_cast<long long>(grid.m_nRows))
        return Fail(L, "device.row wants a row number from 1 to " + std::to_string(grid.m_nRows));
    const std::string str = ToUtf8(ScreenRowText(grid, static_cast<unsigned>(nRow - 1)));
    lua_pushlstring(L, str.data(), str.size());
    return 1;
}

int CScriptEngine::Cell(lua_State *L)
{
    const CCharGrid &grid = m_target.Screen().m_grid;
    long long nRow = 0, nCol = 0;
    if (!ArgInteger(L, 1, nRow) || !ArgInteger(L, 2, nCol) || nRow < 1 ||
        nRow > static_cast<long long>(grid.m_nRows) || nCol < 1 ||
        nCol > static_cast<long long>(grid.m_nCols))
        return Fail(L, "device.cell wants a row from 1 to " + std::to_string(grid.m_nRows) +
                           " and a column from 1 to " + std::to_string(grid.m_nCols));
    const CharCell &cell = grid.ViewCell(static_cast<unsigned>(nRow - 1), static_cast<unsigned>(nCol - 1));
    // One device byte can become several bytes of UTF-8, so "char" may be longer than one byte.
    const std::string strChar = ToUtf8(std::string(1, cell.ch));
    lua_createtable(L, 0, 3);
    lua_pushlstring(L, strChar.data(), strChar.size());
    lua_setfield(L, -2, "char");
    // A cell in the default colour is reported with the target's actual colour, so the script gets
    // an RGB number either way.
    lua_pushinteger(L, CellColorRgb(cell.crText, m_target.DefaultTextColor()));
    lua_setfield(L, -2, "fg");
    lua_pushinteger(L, CellColorRgb(cell.crBack, m_target.DefaultBackColor()));
    lua_setfield(L, -2, "bg");
    return 1;
}

int CScriptEngine::Title(lua_State *L)
{
    const std::string str = ToUtf8(m_target.Title());
    lua_pushlstring(L, str.data(), str.size());
    return 1;
}

int CScriptEngine::Size(lua_State *L)
{
    const CCharGrid &grid = m_target.Screen().m_grid;
    lua_pushinteger(L, grid.m_nRows);
    lua_pushinteger(L, grid.m_nCols);
    return 2;
}

int CScriptEngine::Idle(lua_State *L)
{
    const CDeviceCall deviceCall(*this);
    long long nQuiet = 0;
    if (!ArgOptInteger(L, 1, IDLE_DEFAULT_MS, nQuiet) || nQuiet < 0)
        return Fail(L, "device.idle: the quiet time is a number of milliseconds");
    // Quiet counts from the later of the last device line and the moment the call began.
    const long nStart = Now();
    for (;;) {
        // With a call at 1000 and a quiet time of 300, a device line at 1200 moves the end from
        // 1300 to 1500. There is no time-out: a device that keeps sending holds the call until the
        // run is aborted.
        const long nLast = std::max(nStart, m_target.LastDeviceLineMs());
        const long nQuietUntil = nLast + static_cast<long>(nQuiet);
        // Silence alone is not enough; what is still in the transmit queue must be done as well.
        if (Now() >= nQuietUntil && m_target.Link().IsTxQueueEmpty())
            return 0;
        // When the quiet time is over but the queue is not empty, the extra millisecond makes
        // PumpUntil sleep instead of spinning.
        if (!PumpUntil(std::max(nQuietUntil, Now() + 1)))
            return Abandon(L);
    }
}

int CScriptEngine::Reconnects(lua_State *L)
{
    lua_pushinteger(L, m_target.Reconnects());
    return 1;
}

int CScriptEngine::Check(lua_State *L)
{
    // Lua's own truth applies: nil, false and a missing argument fail, while 0 and "" pass.
    const bool bPassed = lua_toboolean(L, 1) != 0;
    std::string strMessage;
    if (!lua_isnoneornil(L, 2) && !ArgText(L, 2, strMessage))
        return Fail(L, "check: the message is a text");
    if (strMessage.empty())
        strMessage = bPassed ? "check passed" : "check failed";
    Record(L, bPassed, strMessage);
    // The result goes back to the script, which runs on after a failed check and may act on it.
    lua_pushboolean(L, bPassed);
    return 1;
}

int CScriptEngine::ExpectText(lua_State *L)
{
    const CCharGrid &grid = m_target.Screen().m_grid;
    long long nRow = 0;
    std::string strText;
    if (!ArgInteger(L, 1, nRow) || nRow < 1 || nRow > static_cast<long long>(grid.m_nRows))
        return Fail(L, "expect_text wants a row number from 1 to " + std::to_string(grid.m_nRows));
    if (!ArgText(L, 2, strText))
        return Fail(L, "expect_text wants a text");
    const std::string strRow = ScreenRowText(grid, static_cast<unsigned>(nRow - 1));
    // The comparison is made in the device's bytes. The row has lost its trailing blanks, so a
    // text that ends in blanks is not found at the row's end.
    const bool bPassed = strRow.find(ToDevice(strText)) != std::string::npos;
    const std::string strRowNumber = std::to_string(nRow);
    Record(L, bPassed,
           bPassed ? Quoted(strText) + " on row " + strRowNumber
                   : "expected " + Quoted(strText) + " on row " + strRowNumber + ", found " +
                         Quoted(ToUtf8(strRow)));
    lua_pushboolean(L, bPassed);
    return 1;
}

int CScriptEngine::Sleep(lua_State *L)
{
    long long nMs = 0;
    if (!ArgInteger(L, 1, nMs) || nMs < 0)
        return Fail(L, "sleep wants a number of milliseconds");
    const long nEnd = Now() + static_cast<long>(nMs);
    // PumpUntil returns after any event, so the loop goes on until the full time has passed.
    while (Now() < nEnd) {
        if (!PumpUntil(nEnd))
            return Abandon(L);
    }
    // For sleep(0) the loop does not run, and this is the only check for an abort.
    return CheckAbort() ? Abandon(L) : 0;
}

int CScriptEngine::Log(lua_State *L)
{
    std::string strText;
    if (!ArgText(L, 1, strText))
        return Fail(L, "log wants a text");
    std::string strLine = ToDevice(strText);
    // Line breaks become blanks, so one call stays one line in the log.
    std::replace_if(
        strLine.begin(), strLine.end(), [](char ch) { return ch == '\r' || ch == '\n'; }, ' ');
    CCommLog &log = m_target.Log();
    log.WriteLog(log.TimeStamp() + "Script:" + strLine + "\r\n", 1);
    return 0;
}
