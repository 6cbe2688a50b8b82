/*
 * Gives programs one port whose traffic goes either to a real serial port or to a built-in
 * simulated bus, depending on the chosen name. SwitchingPort owns both sides. Every I/O, state and
 * error call asks active() which side the current name selects and forwards the call there. The
 * name alone decides the side. Line settings go to both sides, so a change of port keeps the line
 * format. The port list offers "SIM" only when a bus was given.
 */
#pragma once
// The port the programs use: the real serial port, or the built-in simulated
// bus when the chosen name is "SIM".

#include "core/link/serial_port.h"
#include "sim/sim_bus.h"

#include <memory>

namespace qm::sim {

inline const QString kSimPortName = QStringLiteral("SIM");

class SwitchingPort final : public Port {
public:
    // `simBus` may be null: then "SIM" is not offered.
    explicit SwitchingPort(std::unique_ptr<SimBus> simBus = nullptr);

    // This is name_ as set, including "SIM", even while the serial side keeps its own earlier
    // name.
    QString portName() const override { return name_; }
    bool setPortName(const QString &name) override;
    LineSettings lineSettings() const override { return active().lineSettings(); }
    bool setLineSettings(const LineSettings &s) override;
    bool open() override { return active().open(); }
    void close() override { active().close(); }
    bool isOpen() const override { return active().isOpen(); }
    bool purge() override { return active().purge(); }
    bool purgeOutput() override { return active().purgeOutput(); }
    int64_t bytesWaiting() override { return active().bytesWaiting(); }
    int64_t write(const uint8_t *d, int n) override { return active().write(d, n); }
    int64_t read(uint8_t *d, int n) override { return active().read(d, n); }
    int64_t peek(uint8_t *d, int n) override { return active().peek(d, n); }
    bool waitForBytes(int64_t us) override { return active().waitForBytes(us); }
    QString errorString() const override { return active().errorString(); }
    bool inUse() const override { return active().inUse(); }
    QStringList availablePorts() const override;
    QString stableName(const QString &name) const override;

    // Null when the port was built without a bus.
    SimBus *simBus() { return sim_.get(); }

private:
    Port &active() const;

    SerialPort serial_;
    std::unique_ptr<SimBus> sim_;
    // Until setPortName is called, active() selects the serial side.
    QString name_ = QStringLiteral("COM1");
};

} // namespace qm::sim
