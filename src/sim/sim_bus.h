#pragma once
// The simulated bus behind the Port seam: the link talks to a SimNetwork on the
// same Clock, so a virtual clock runs a whole collection in milliseconds.

#include "core/common/clock.h"
#include "core/link/port.h"
#include "sim/sim_network.h"

namespace qm::sim {

class SimBus final : public Port {
public:
    SimBus(Clock &clock, SimNetwork &network, QString name = QStringLiteral("SIM"));

    QString portName() const override { return name_; }
    bool setPortName(const QString &name) override;
    LineSettings lineSettings() const override { return line_; }
    bool setLineSettings(const LineSettings &s) override;
    bool open() override;
    void close() override { open_ = false; }
    bool isOpen() const override { return open_; }
    bool purge() override;
    bool purgeOutput() override { return open_; }
    int64_t bytesWaiting() override;
    int64_t write(const uint8_t *data, int len) override;
    int64_t read(uint8_t *data, int maxLen) override;
    int64_t peek(uint8_t *data, int maxLen) override;
    bool waitForBytes(int64_t us) override;
    QString errorString() const override { return error_; }
    QStringList availablePorts() const override { return portsPresent; }

    // Failures on demand: the port cannot be opened, or vanishes while open, or
    // opens but refuses to empty its queues or to write (a converter's I/O error).
    bool failOpen = false;
    bool failPurge = false;
    bool failWrite = false;
    // The serial ports the system lists (this bus alone at first).
    QStringList portsPresent;
    void unplug();

    SimNetwork &network() { return net_; }
    int opens() const { return opens_; }

private:
    bool fail(const QString &why);

    Clock &clock_;
    SimNetwork &net_;
    QString name_;
    LineSettings line_;
    bool open_ = false;
    int opens_ = 0;
    QString error_;
};

} // namespace qm::sim
