#include "app/qttimersource.h"

#include <QTimer>

namespace {

class CQtTimer : public ITimer
{
public:
    explicit CQtTimer(std::function<void()> onTick)
    {
        m_timer.setSingleShot(true);
        // A coarse timer may fire up to 5 % early; a precise one keeps the early ticks to
        // the platform's own steps.
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, std::move(onTick));
    }
    void Start(int nMs) override { m_timer.start(nMs); }
    void Stop() override { m_timer.stop(); }

private:
    QTimer m_timer;
};

} // namespace

std::unique_ptr<ITimer> CQtTimerSource::CreateTimer(std::function<void()> onTick)
{
    return std::make_unique<CQtTimer>(std::move(onTick));
}
