// The scanner's order of jobs, with a lister the test holds until it lets it go.

#include "app/settingsdialog/devicescanner.h"

#include <QtTest>

#include <condition_variable>
#include <mutex>

class TstDeviceScanner : public QObject
{
    Q_OBJECT
private slots:
    void probeNotStarvedByLists();
};

void TstDeviceScanner::probeNotStarvedByLists()
{
    std::mutex mutex;
    std::condition_variable cv;
    bool bFirstRunning = false, bRelease = false;
    QStringList jobs; // in the order the scanner's thread started them
    const auto record = [&](const QString &strJob) {
        const std::lock_guard lock(mutex);
        jobs << strJob;
    };
    CDeviceScanner scanner(
        [&] {
            std::unique_lock lock(mutex);
            jobs << QStringLiteral("list");
            if (jobs.size() == 1) {
                bFirstRunning = true;
                cv.notify_all();
                cv.wait(lock, [&] { return bRelease; });
            }
            return std::vector<CSerialDeviceInfo>{};
        },
        [&](const std::string &strPath) {
            record(QStringLiteral("probe ") + QString::fromStdString(strPath));
            return QStringLiteral("present");
        });
    int nListed = 0;
    QString strProbed;
    connect(&scanner, &CDeviceScanner::listed, this, [&] { ++nListed; });
    connect(&scanner, &CDeviceScanner::probed, this,
            [&](const std::string &strPath, const QString &strState) {
                strProbed = QString::fromStdString(strPath) + " " + strState;
            });

    scanner.RequestList();
    {
        std::unique_lock lock(mutex);
        QVERIFY(cv.wait_for(lock, std::chrono::seconds(30), [&] { return bFirstRunning; }));
    }
    // While a list runs, the state is asked for and another list (a device came): the
    // state comes first, and the second list still follows.
    scanner.RequestProbe("/dev/ttyUSB0");
    scanner.RequestList();
    {
        const std::lock_guard lock(mutex);
        bRelease = true;
        cv.notify_all();
    }
    QTRY_COMPARE_WITH_TIMEOUT(nListed, 2, 30000);
    QCOMPARE(strProbed, QStringLiteral("/dev/ttyUSB0 present"));
    const std::lock_guard lock(mutex);
    QCOMPARE(jobs, (QStringList{"list", "probe /dev/ttyUSB0", "list"}));
}

QTEST_GUILESS_MAIN(TstDeviceScanner)
#include "tst_devicescanner.moc"
