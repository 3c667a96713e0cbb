/*
 * Runs a port's blocking Open on a worker thread and queues the result to the context object's
 * thread, where the worker is joined and the callback run. Start and Cancel belong on that same
 * thread, because m_thread and m_nRun are used without a lock.
 */
#include "app/backgroundopen.h"

#include "link/serialport.h"

#include <QMetaObject>
#include <QObject>

void CBackgroundOpen::Start(CSerialPort &port, QObject *pContext, std::function<void(int bOpened)> fnDone)
{
    Cancel();
    m_pPort = &port;
    // Closed here, on the owner's thread, with the watch on its device.
    port.Close();
    port.CancelOpen(false);
    const uint64_t nRun = ++m_nRun;
    m_thread = std::thread([this, &port, pContext, nRun, fnDone = std::move(fnDone)] {
        m_nResult = port.Open();
        QMetaObject::invokeMethod(
            pContext,
            [this, nRun, fnDone] {
                if (nRun != m_nRun || !m_thread.joinable())
                    return;
                // Joined before the callback, so fnDone already finds IsRunning false and may call
                // Start again.
                m_thread.join();
                fnDone(m_nResult);
            },
            Qt::QueuedConnection);
    });
}

void CBackgroundOpen::Cancel()
{
    if (!m_thread.joinable())
        return;
    m_pPort->CancelOpen(true);
    m_thread.join();
    ++m_nRun;
    if (m_nResult)
        m_pPort->Close();
}
