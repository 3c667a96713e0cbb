#include "app/settingsdialog/devicescanner.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

struct CDeviceScanner::CShared
{
    std::mutex mutex;
    std::condition_variable cvWork;
    CDeviceScanner *pOwner = nullptr; // null once the owner is gone: nothing is posted then
    bool bListWanted = false;
    std::optional<std::string> probeWanted;
    Lister lister;
    Prober prober;

    void Run();
};

void CDeviceScanner::CShared::Run()
{
    std::unique_lock lock(mutex);
    // After a list a waiting probe goes first: lists asked for faster than one takes (a
    // system busy with devices) must not keep the state line from ever being answered.
    bool bProbeFirst = false;
    for (;;) {
        cvWork.wait(lock, [this] { return !pOwner || bListWanted || probeWanted; });
        if (!pOwner)
            return;
        if (bListWanted && !(bProbeFirst && probeWanted)) {
            bListWanted = false;
            bProbeFirst = true;
            lock.unlock();
            std::vector<CSerialDeviceInfo> devices = lister();
            lock.lock();
            // Posted under the lock, so the owner can't be destroyed half way through.
            if (CDeviceScanner *p = pOwner)
                QMetaObject::invokeMethod(
                    p, [p, devices = std::move(devices)] { emit p->listed(devices); }, Qt::QueuedConnection);
            continue;
        }
        const std::string strPath = std::move(*probeWanted);
        probeWanted.reset();
        bProbeFirst = false;
        lock.unlock();
        QString strState = prober(strPath);
        lock.lock();
        if (CDeviceScanner *p = pOwner)
            QMetaObject::invokeMethod(
                p, [p, strPath, strState = std::move(strState)] { emit p->probed(strPath, strState); },
                Qt::QueuedConnection);
    }
}

CDeviceScanner::CDeviceScanner(Lister lister, Prober prober, QObject *pParent)
    : QObject(pParent), m_pShared(std::make_shared<CShared>())
{
    m_pShared->pOwner = this;
    m_pShared->lister = std::move(lister);
    m_pShared->prober = std::move(prober);
    // The thread keeps the shared state alive for as long as it runs.
    std::thread([pShared = m_pShared] { pShared->Run(); }).detach();
}

CDeviceScanner::~CDeviceScanner()
{
    // A job in progress (a slow /proc, a stuck sysfs read) is not waited for.
    const std::lock_guard lock(m_pShared->mutex);
    m_pShared->pOwner = nullptr;
    m_pShared->cvWork.notify_one();
}

void CDeviceScanner::RequestList()
{
    const std::lock_guard lock(m_pShared->mutex);
    m_pShared->bListWanted = true;
    m_pShared->cvWork.notify_one();
}

void CDeviceScanner::RequestProbe(const std::string &strPath)
{
    const std::lock_guard lock(m_pShared->mutex);
    m_pShared->probeWanted = strPath;
    m_pShared->cvWork.notify_one();
}
