#include "app/portopener.h"

#include "link/serialport.h"

#include <QMetaObject>
#include <QProgressDialog>

#include <atomic>
#include <thread>

COpenResult OpenPortWithCancel(CSerialPort &port, const std::string &strWhere, QWidget *pParent)
{
    COpenResult result;
    // Closed here, on the owner's thread, with the watch on its device.
    port.Close();
    port.CancelOpen(false);
    QProgressDialog dlg(QStringLiteral("Connecting to %1 \u2026").arg(QString::fromStdString(strWhere)),
                        QStringLiteral("Cancel"), 0, 0, pParent);
    dlg.setObjectName(QStringLiteral("connectingBox"));
    dlg.setWindowTitle(QStringLiteral("Tolvane"));
    dlg.setWindowModality(Qt::ApplicationModal);
    dlg.setMinimumDuration(0);
    dlg.setAutoClose(false);
    dlg.setAutoReset(false);
    std::atomic<bool> bDone{false};
    std::atomic<int> nResult{0};
    QObject::connect(&dlg, &QProgressDialog::canceled, &dlg, [&] {
        result.bCancelled = true;
        port.CancelOpen(true);
    });
    std::thread opener([&] {
        nResult = port.Open();
        bDone = true;
        // Queued: the box may not be in its loop yet; it is closed from its own thread.
        QMetaObject::invokeMethod(
            &dlg, [&dlg] { dlg.done(QDialog::Accepted); }, Qt::QueuedConnection);
    });
    if (!bDone)
        dlg.exec();
    // Closed before the Open ended (Cancel, Escape, the close box): the Open ends now.
    if (!bDone) {
        result.bCancelled = true;
        port.CancelOpen(true);
    }
    // After a Cancel the Open ends at once; it holds the port until then.
    opener.join();
    result.nResult = nResult;
    return result;
}
