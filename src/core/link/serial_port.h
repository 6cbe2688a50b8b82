#pragma once
// The real port: QSerialPort behind the Port seam. Use it from one thread only
// (the station thread that owns the link).

#include "core/link/port.h"

#include <memory>
#include <vector>

class QSerialPort;

namespace qm {

// Where the system keeps the names of serial devices that do not change when a
// converter is plugged in again; the environment variable QM7305_SERIAL_BY_ID
// names another folder (tests, or a system that keeps them elsewhere).
QString defaultStableNameDir();

struct StablePortName {
    QString path;   // the link, e.g. /dev/serial/by-id/usb-FTDI_...-if00-port0
    QString device; // the device it leads to now, e.g. /dev/ttyUSB0
};
// The links in `dir` that lead to a device present now, sorted by path.
std::vector<StablePortName> stablePortNames(const QString &dir);

class SerialPort final : public Port {
public:
    explicit SerialPort(QString stableNameDir = defaultStableNameDir());
    ~SerialPort() override;

    QString portName() const override;
    bool setPortName(const QString &name) override;
    LineSettings lineSettings() const override { return settings_; }
    bool setLineSettings(const LineSettings &s) override;
    bool open() override;
    void close() override;
    bool isOpen() const override;
    bool purge() override;
    bool purgeOutput() override;
    int64_t bytesWaiting() override;
    int64_t write(const uint8_t *data, int len) override;
    int64_t read(uint8_t *data, int maxLen) override;
    int64_t peek(uint8_t *data, int maxLen) override;
    bool waitForBytes(int64_t us) override;
    QString errorString() const override;
    // The kernel names of the ports present, and beside them the stable names
    // of those that have one.
    QStringList availablePorts() const override;
    QString stableName(const QString &name) const override;

private:
    bool applySettings();
    QSerialPort &port() const;

    mutable std::unique_ptr<QSerialPort> port_;
    QString name_ = QStringLiteral("COM1");
    LineSettings settings_;
    QString error_;
    QString stableDir_;
};

} // namespace qm
