// Linux: one epoll descriptor stands for an inotify descriptor and a udev monitor, so the
// owner waits on one handle. inotify watches the folder of the path and the by-id folder;
// a folder that is missing (the by-id folder goes with the last USB adapter) is watched
// through its nearest existing ancestor, and the watches are placed again after every
// change. The udev monitor sees tty devices come and go and, later than the node's
// creation, udev's finished work (permissions, by-id links).

#include "platform/devicewatch.h"

#include <libudev.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

constexpr const char *DEFAULT_ID_FOLDER = "/dev/serial/by-id";
constexpr uint32_t FOLDER_EVENTS =
    IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

std::string FolderOf(const std::string &strPath)
{
    const size_t nSlash = strPath.rfind('/');
    if (nSlash == std::string::npos)
        return ".";
    return nSlash == 0 ? "/" : strPath.substr(0, nSlash);
}

std::string RealPath(const std::string &strPath)
{
    char szReal[PATH_MAX];
    return ::realpath(strPath.c_str(), szReal) ? std::string(szReal) : std::string();
}

bool IsFolder(const std::string &strPath)
{
    struct stat st = {};
    return ::stat(strPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder itself, else its nearest ancestor that exists.
std::string ExistingFolder(std::string strFolder)
{
    while (!IsFolder(strFolder) && strFolder != "/" && strFolder != ".")
        strFolder = FolderOf(strFolder);
    return strFolder;
}

class CFdHolder
{
public:
    explicit CFdHolder(int fd = -1) : m_fd(fd) {}
    ~CFdHolder() { Reset(); }
    CFdHolder(const CFdHolder &) = delete;
    CFdHolder &operator=(const CFdHolder &) = delete;
    int Get() const { return m_fd; }
    void Reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

class CLinuxDeviceWatch final : public IDeviceWatch
{
public:
    explicit CLinuxDeviceWatch(std::string strIdFolder)
        : m_strIdFolder(strIdFolder.empty() ? DEFAULT_ID_FOLDER : std::move(strIdFolder))
    {
    }
    ~CLinuxDeviceWatch() override { Stop(); }

    PlatformError Watch(const std::string &strPath) override
    {
        Stop();
        m_strPath = strPath;
        m_fdEpoll.Reset(::epoll_create1(EPOLL_CLOEXEC));
        if (m_fdEpoll.Get() < 0)
            return PlatformError::FromSystem(errno);
        m_fdInotify.Reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
        if (m_fdInotify.Get() >= 0)
            AddToEpoll(m_fdInotify.Get());
        const int nInotifyError = m_fdInotify.Get() < 0 ? errno : 0;
        PlaceWatches();
        // Without udev (a container, a chroot) the folders still tell.
        if ((m_pUdev = udev_new()) != nullptr &&
            (m_pMonitor = udev_monitor_new_from_netlink(m_pUdev, "udev")) != nullptr &&
            udev_monitor_filter_add_match_subsystem_devtype(m_pMonitor, "tty", nullptr) >= 0 &&
            udev_monitor_enable_receiving(m_pMonitor) >= 0)
            AddToEpoll(udev_monitor_get_fd(m_pMonitor));
        return PlatformError::FromSystem(m_fdInotify.Get() < 0 && !m_pMonitor ? nInotifyError : 0);
    }

    void Stop() override
    {
        if (m_pMonitor)
            udev_monitor_unref(m_pMonitor);
        m_pMonitor = nullptr;
        if (m_pUdev)
            udev_unref(m_pUdev);
        m_pUdev = nullptr;
        m_fdInotify.Reset();
        m_fdEpoll.Reset();
        m_bPathFolderWatched = false;
    }

    Handle GetHandle() const override { return m_fdEpoll.Get() >= 0 ? m_fdEpoll.Get() : NO_HANDLE; }

    bool TakeChanges() override
    {
        bool bChanged = false;
        if (m_fdInotify.Get() >= 0) {
            alignas(inotify_event) char buf[4096];
            ssize_t nRead;
            while ((nRead = ::read(m_fdInotify.Get(), buf, sizeof buf)) > 0 || (nRead < 0 && errno == EINTR))
                bChanged = bChanged || nRead > 0;
            // A folder may have come or gone: the nearest existing one is watched now.
            if (bChanged)
                PlaceWatches();
        }
        if (m_pMonitor) {
            while (udev_device *pDevice = udev_monitor_receive_device(m_pMonitor)) {
                udev_device_unref(pDevice);
                bChanged = true;
            }
        }
        return bChanged;
    }

    bool Announces() const override
    {
        // devpts makes its nodes without telling inotify; a symlink to one is announced.
        return m_bPathFolderWatched && FolderOf(m_strPath) != "/dev/pts";
    }

    bool Exists(const std::string &strPath) const override { return ::access(strPath.c_str(), F_OK) == 0; }

    std::string Identity(const std::string &strPath) const override
    {
        // A path inside the by-id folder names its adapter already.
        if (RealPath(FolderOf(strPath)) == RealPath(m_strIdFolder))
            return strPath.substr(strPath.rfind('/') + 1);
        const std::string strReal = RealPath(strPath);
        if (strReal.empty())
            return {};
        DIR *pDir = ::opendir(m_strIdFolder.c_str());
        if (!pDir)
            return {};
        std::string strName;
        while (const dirent *pEntry = ::readdir(pDir)) {
            const std::string strEntry = pEntry->d_name;
            if (strEntry != "." && strEntry != ".." && RealPath(m_strIdFolder + "/" + strEntry) == strReal) {
                strName = strEntry;
                break;
            }
        }
        ::closedir(pDir);
        return strName;
    }

private:
    void AddToEpoll(int fd)
    {
        epoll_event ev = {};
        ev.events = EPOLLIN;
        ev.data.fd = fd;
        ::epoll_ctl(m_fdEpoll.Get(), EPOLL_CTL_ADD, fd, &ev);
    }

    void PlaceWatches()
    {
        if (m_fdInotify.Get() < 0)
            return;
        for (int nWatch : m_watches)
            ::inotify_rm_watch(m_fdInotify.Get(), nWatch);
        m_watches.clear();
        const std::string strPathFolder = FolderOf(m_strPath);
        m_bPathFolderWatched = false;
        for (const std::string &strFolder : {strPathFolder, m_strIdFolder}) {
            const std::string strWatched = ExistingFolder(strFolder);
            const int nWatch = ::inotify_add_watch(m_fdInotify.Get(), strWatched.c_str(), FOLDER_EVENTS);
            if (nWatch < 0)
                continue;
            m_watches.push_back(nWatch);
            if (strFolder == strPathFolder)
                m_bPathFolderWatched = true;
        }
    }

    std::string m_strIdFolder;
    std::string m_strPath;
    CFdHolder m_fdEpoll;
    CFdHolder m_fdInotify;
    std::vector<int> m_watches;
    bool m_bPathFolderWatched = false;
    udev *m_pUdev = nullptr;
    udev_monitor *m_pMonitor = nullptr;
};

} // namespace

std::unique_ptr<IDeviceWatch> CreatePlatformDeviceWatch(const std::string &strIdFolder)
{
    return std::make_unique<CLinuxDeviceWatch>(strIdFolder);
}
