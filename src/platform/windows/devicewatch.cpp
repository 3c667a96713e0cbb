// Windows: a message-only window on a thread of its own registers for the ports' device
// interface class and sets an event at every WM_DEVICECHANGE; the owner waits on that
// event. A COM port that Wine maps to a Unix device is announced by nothing, so under Wine
// the watch says so and the owner looks on its timer.

#include "platform/devicewatch.h"
#include "platform/windows/windowsapi.h"

#include <dbt.h>

#include <condition_variable>
#include <cwctype>
#include <mutex>
#include <thread>

namespace {

// GUID_DEVINTERFACE_COMPORT, spelled out so no header needs INITGUID.
constexpr GUID PORTS_INTERFACE_CLASS = {
    0x86E0D1E0, 0x8089, 0x11D0, {0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73}};
constexpr wchar_t WINDOW_CLASS[] = L"TolvaneDeviceWatch";

// Wine's ntdll exports wine_get_version and that of Windows does not, so finding the export
// decides.
bool RunsUnderWine()
{
    const HMODULE hNtdll = ::GetModuleHandleW(L"ntdll.dll");
    return hNtdll && ::GetProcAddress(hNtdll, "wine_get_version") != nullptr;
}

// "COM12" from "\\.\COM12" or "com12"; empty for any other path.
std::string ComName(const std::string &strPath)
{
    std::string str = strPath.rfind("\\\\.\\", 0) == 0 ? strPath.substr(4) : strPath;
    // "COM" and one to three digits: COM1 has 4 characters and COM256 has 6, while COM1000 has 7
    // and is refused.
    if (str.size() < 4 || str.size() > 6)
        return {};
    for (char &ch : str)
        ch = static_cast<char>(std::towupper(static_cast<unsigned char>(ch)));
    if (str.compare(0, 3, "COM") != 0)
        return {};
    for (size_t i = 3; i < str.size(); ++i)
        if (str[i] < '0' || str[i] > '9')
            return {};
    return str;
}

// Runs on the watch's thread. GWLP_USERDATA is zero until Run stores the event there, so a message
// that comes during the window's creation sets nothing.
LRESULT CALLBACK WatchWindowProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    if (nMsg == WM_DEVICECHANGE) {
        if (auto hEvent = reinterpret_cast<HANDLE>(::GetWindowLongPtrW(hWnd, GWLP_USERDATA)))
            ::SetEvent(hEvent);
        return TRUE;
    }
    // Only the thread that created a window may destroy it, so Stop posts WM_CLOSE. The chain goes
    // on through WM_DESTROY to the quit message that ends Run's loop.
    if (nMsg == WM_CLOSE) {
        ::DestroyWindow(hWnd);
        return 0;
    }
    if (nMsg == WM_DESTROY) {
        ::PostQuitMessage(0);
        return 0;
    }
    return ::DefWindowProcW(hWnd, nMsg, wParam, lParam);
}

// The window and its message loop belong to m_thread; the owner shares only the event and the
// start result with it. The event is created before the thread starts and closed after it is
// joined, so the window procedure never sets a closed handle.
class CWindowsDeviceWatch final : public IDeviceWatch
{
public:
    CWindowsDeviceWatch() : m_bWine(RunsUnderWine()) {}
    ~CWindowsDeviceWatch() override { Stop(); }

    // Ends any earlier watch, then blocks until Run has reported. If only the registration failed,
    // the error is returned but thread, window and event stay until Stop, and Announces is false.
    PlatformError Watch(const std::string &strPath) override
    {
        Stop();
        m_strComName = ComName(strPath);
        // Manual reset, so a change stays signalled until TakeChanges clears it.
        m_hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!m_hEvent)
            return PlatformError::FromSystem(static_cast<int>(::GetLastError()));
        m_bStarted = false;
        m_nStartError = 0;
        m_thread = std::thread([this] { Run(); });
        std::unique_lock lock(m_mutex);
        // The flag covers a notification sent before this wait began, as well as a spurious
        // wake-up.
        m_cvStarted.wait(lock, [this] { return m_bStarted; });
        return PlatformError::FromSystem(m_nStartError);
    }

    void Stop() override
    {
        // Also joinable when Run returned early for want of a window; m_hWnd is null then and the
        // join needs no message. m_hWnd is read without the lock because Watch returned only after
        // Run had written it.
        if (m_thread.joinable()) {
            if (m_hWnd)
                ::PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
            m_thread.join();
        }
        m_hWnd = nullptr;
        if (m_hEvent)
            ::CloseHandle(m_hEvent);
        m_hEvent = nullptr;
        m_bRegistered = false;
    }

    Handle GetHandle() const override { return m_hEvent ? reinterpret_cast<Handle>(m_hEvent) : NO_HANDLE; }

    // Any number of changes since the last call give one true. A change between the wait and the
    // reset falls under the same true, so the ports must be looked at after this call, not before.
    bool TakeChanges() override
    {
        if (!m_hEvent || ::WaitForSingleObject(m_hEvent, 0) != WAIT_OBJECT_0)
            return false;
        ::ResetEvent(m_hEvent);
        return true;
    }

    bool Announces() const override { return m_bRegistered && !m_strComName.empty() && !m_bWine; }

    bool Exists(const std::string &strPath) const override
    {
        const std::string strCom = ComName(strPath);
        if (strCom.empty())
            return true; // only opening tells
        wchar_t szName[16];
        wchar_t szTarget[512];
        // The bound is inclusive to copy the terminating zero: at most 7 characters into 16.
        // ComName left only ASCII, so the cast widens each one correctly.
        for (size_t i = 0; i <= strCom.size(); ++i)
            szName[i] = static_cast<wchar_t>(strCom.c_str()[i]);
        // Looks the name up without opening the port, so one held by another program still counts
        // as present.
        return ::QueryDosDeviceW(szName, szTarget, static_cast<DWORD>(std::size(szTarget))) != 0;
    }

    std::string Identity(const std::string &strPath) const override { return ComName(strPath); }

private:
    void Run()
    {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = WatchWindowProc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = WINDOW_CLASS;
        ::RegisterClassW(&wc); // fails harmlessly when an earlier watch registered it
        // Created here and not in Watch, because a window's messages go to the thread that created
        // it.
        HWND hWnd = ::CreateWindowExW(0, WINDOW_CLASS, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                      wc.hInstance, nullptr);
        HDEVNOTIFY hNotify = nullptr;
        int nError = 0;
        if (!hWnd) {
            nError = static_cast<int>(::GetLastError());
        } else {
            ::SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(m_hEvent));
            DEV_BROADCAST_DEVICEINTERFACE_W filter = {};
            filter.dbcc_size = sizeof filter;
            filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
            filter.dbcc_classguid = PORTS_INTERFACE_CLASS;
            // Registered after the event is stored in the window, so no announcement can find the
            // window without it.
            hNotify = ::RegisterDeviceNotificationW(hWnd, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
            if (!hNotify)
                nError = static_cast<int>(::GetLastError());
        }
        {
            std::lock_guard lock(m_mutex);
            m_hWnd = hWnd;
            m_bRegistered = hNotify != nullptr;
            m_nStartError = nError;
            m_bStarted = true;
        }
        m_cvStarted.notify_all();
        if (!hWnd)
            return;
        MSG msg;
        // GetMessageW gives 0 for the quit message and -1 for an error; both end the loop.
        while (::GetMessageW(&msg, nullptr, 0, 0) > 0)
            ::DispatchMessageW(&msg);
        if (hNotify)
            ::UnregisterDeviceNotification(hNotify);
    }

    const bool m_bWine;
    std::string m_strComName;
    HANDLE m_hEvent = nullptr;
    HWND m_hWnd = nullptr;
    bool m_bRegistered = false;
    std::mutex m_mutex;
    std::condition_variable m_cvStarted;
    // Written by Run under m_mutex together with the start result; Watch clears it before the
    // thread exists.
    bool m_bStarted = false;
    int m_nStartError = 0;
    std::thread m_thread;
};

} // namespace

std::unique_ptr<IDeviceWatch> CreatePlatformDeviceWatch(const std::string &)
{
    return std::make_unique<CWindowsDeviceWatch>();
}
