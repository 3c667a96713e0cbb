#pragma once
// The device list and the state of one device, found on a thread of its own: the system's
// answers (sysfs, /proc/locks, /proc/*/fd) can take long on a busy machine, and the dialog
// must answer its user meanwhile. One job runs at a time; a newer request of the same kind
// replaces one not yet started, so requests never pile up, and lists and probes that both
// wait take turns. Results come back on the
// owner's thread as signals. The owner may go away while a job runs: the thread then
// finishes it unseen and ends.

#include "platform/serialdevicelist.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CDeviceScanner : public QObject
{
    Q_OBJECT
public:
    using Lister = std::function<std::vector<CSerialDeviceInfo>()>;
    using Prober = std::function<QString(const std::string &)>; // the device's state in words

    // Both run on the scanner's thread; what they capture must outlive a job in progress.
    CDeviceScanner(Lister lister, Prober prober, QObject *pParent = nullptr);
    ~CDeviceScanner() override;
    CDeviceScanner(const CDeviceScanner &) = delete;
    CDeviceScanner &operator=(const CDeviceScanner &) = delete;

    void RequestList();
    void RequestProbe(const std::string &strPath);

signals:
    void listed(const std::vector<CSerialDeviceInfo> &devices);
    void probed(const std::string &strPath, const QString &strState);

private:
    struct CShared;
    std::shared_ptr<CShared> m_pShared;
};
