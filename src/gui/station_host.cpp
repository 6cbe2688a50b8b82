#include "gui/station_host.h"

#include "core/station.h"
#include "gui/dialogs.h"

#include <QEventLoop>
#include <QPointer>
#include <utility>

namespace qm::gui {

namespace {
StationSnapshot takeSnapshot(const Station &s)
{
    StationSnapshot snap;
    snap.machines = s.machines.names();
    for (int i = 0; i < s.machines.count(); ++i)
        snap.selected << s.machines.isSelected(i);
    snap.currentItem = s.machines.currentItem();
    snap.portList = s.config.portList;
    snap.portListEnabled = s.config.portListEnabled;
    snap.portIndex = s.config.portIndex;
    return snap;
}
} // namespace

StationHost::StationHost(Port &port, Clock &clock, WorkDir dir, Timing timing, QObject *parent)
    : QObject(parent), dialogs_(std::make_unique<Dialogs>()), operator_(std::make_unique<GuiOperator>(*dialogs_)),
      station_(std::make_unique<Station>(port, clock, *operator_, std::move(dir), timing))
{
    qRegisterMetaType<StationSnapshot>();
    thread_.setObjectName(QStringLiteral("station"));
    worker_ = new QObject;
    worker_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.start();
}

StationHost::~StationHost() { shutdown(); }

void StationHost::run(std::function<void(Station &)> op)
{
    if (stopped_)
        return;
    if (pending_++ == 0)
        emit busyChanged(true);
    ++waiting_;
    Station *s = station_.get();
    QMetaObject::invokeMethod(worker_, [this, s, op = std::move(op)] {
        --waiting_;
        op(*s);
        const StationSnapshot snap = takeSnapshot(*s);
        QMetaObject::invokeMethod(this, [this, snap] { operationDone(snap); }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
}

void StationHost::runInBackground(std::function<void(Station &)> op)
{
    if (stopped_)
        return;
    ++background_;
    Station *s = station_.get();
    QMetaObject::invokeMethod(worker_, [this, s, op = std::move(op)] {
        op(*s);
        --background_;
    }, Qt::QueuedConnection);
}

void StationHost::run(QObject *context, std::function<GuiStep(Station &)> op)
{
    // Made here, on the context's thread, so that it is only ever read there.
    QPointer<QObject> guard(context);
    run([this, guard, op = std::move(op)](Station &s) {
        GuiStep then = op(s);
        if (!then)
            return;
        // Posted to the host, which outlives the thread, never to the context.
        QMetaObject::invokeMethod(
            this,
            [guard, then = std::move(then)] {
                if (guard)
                    then();
            },
            Qt::QueuedConnection);
    });
}

void StationHost::callOnGui(const std::function<void()> &f)
{
    QMetaObject::invokeMethod(this, f, Qt::BlockingQueuedConnection);
}

void StationHost::operationDone(const StationSnapshot &snapshot)
{
    emit finished(snapshot);
    if (--pending_ == 0)
        emit busyChanged(false);
}

void StationHost::shutdown()
{
    if (stopped_)
        return;
    station_->stopRequested = true;
    dialogs_->setClosing(true);
    // Serve the station's last calls to the GUI thread until it is idle.
    if (pending_ > 0) {
        QEventLoop loop;
        connect(this, &StationHost::busyChanged, &loop, [&](bool busy) {
            if (!busy)
                loop.quit();
        });
        loop.exec();
    }
    // A window that closed when the operation ended may have stopped the
    // thread from inside the wait above; the worker is gone then.
    if (stopped_)
        return;
    stopped_ = true;
    // The port and the database connection belong to the station thread.
    Station *s = station_.get();
    QMetaObject::invokeMethod(
        std::exchange(worker_, nullptr),
        [s] {
            s->port.close();
            s->db.close();
        },
        Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

} // namespace qm::gui
