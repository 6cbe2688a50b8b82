#pragma once
// A simulated port whose list of ports present the test sets: the simulated
// bus answers whatever name is chosen. The list may be changed from another
// thread than the one using the port (a converter plugged in).

#include "sim/sim_bus.h"

#include <QMap>
#include <QMutex>

namespace qm::test {

class ListedPort final : public Port {
public:
    ListedPort(Clock &clock, sim::SimNetwork &network) : bus(clock, network) {}

    void setPresent(const QStringList &names)
    {
        QMutexLocker lock(&mutex_);
        present_ = names;
    }
    QStringList availablePorts() const override
    {
        QMutexLocker lock(&mutex_);
        return present_;
    }
    // Kernel name -> stable name, for the ports that have one.
    void setStable(const QMap<QString, QString> &names)
    {
        QMutexLocker lock(&mutex_);
        stable_ = names;
    }
    QString stableName(const QString &name) const override
    {
        QMutexLocker lock(&mutex_);
        if (stable_.contains(name))
            return stable_.value(name);
        return stable_.values().contains(name) ? name : QString();
    }
    // Naming a port that is not present fails to open it.
    bool setPortName(const QString &name) override
    {
        bus.failOpen = !availablePorts().contains(name);
        return bus.setPortName(name);
    }

    QString portName() const override { return bus.portName(); }
    LineSettings lineSettings() const override { return bus.lineSettings(); }
    bool setLineSettings(const LineSettings &s) override { return bus.setLineSettings(s); }
    bool open() override { return bus.open(); }
    void close() override { bus.close(); }
    bool isOpen() const override { return bus.isOpen(); }
    bool purge() override { return bus.purge(); }
    bool purgeOutput() override { return bus.purgeOutput(); }
    int64_t bytesWaiting() override { return bus.bytesWaiting(); }
    int64_t write(const uint8_t *d, int n) override { return bus.write(d, n); }
    int64_t read(uint8_t *d, int n) override { return bus.read(d, n); }
    int64_t peek(uint8_t *d, int n) override { return bus.peek(d, n); }
    bool waitForBytes(int64_t us) override { return bus.waitForBytes(us); }
    QString errorString() const override { return bus.errorString(); }

    sim::SimBus bus;

private:
    mutable QMutex mutex_;
    QStringList present_;
    QMap<QString, QString> stable_;
};

} // namespace qm::test
