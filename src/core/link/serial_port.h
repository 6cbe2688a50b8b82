#pragma once
// The real port: QSerialPort behind the Port seam. Use it from one thread only
// (the station thread that owns the link).
//
// Two masters on one converter mix their frames: events are lost and stored
// twice. So an open port holds an exclusive advisory lock (flock) on its device
// node, the name resolved through every link, and a second master is refused
// whatever name it gave the same device (/dev/pts/3, a by-id link, ttyUSB0).
// QSerialPort's lock files go by the name given and cannot see that.

#include "core/link/port.h"

#include <memory>
#include <vector>

class QSerialPort;

namespace qm {

// The device node a port name leads to, links followed; a name as the system
// lists it ("ttyUSB0") lies under /dev. Empty when no such file exists.
QString deviceNode(const QString &name);

// Keeps the device of port `name` for this process while it lives, whether or
// not the port is open: the service holds its line between two slots, when its
// port may be closed. Ports of this process may open the device meanwhile;
// another program may not. On Windows the open port itself is the lock, and a
// hold is always taken.
class DeviceHold {
public:
    explicit DeviceHold(const QString &name);
    ~DeviceHold();
    DeviceHold(const DeviceHold &) = delete;
    DeviceHold &operator=(const DeviceHold &) = delete;

    // False when another program holds the device (or it could not be locked).
    bool held() const { return held_; }
    // Why not: kPortInUse, or the system's reason.
    QString errorString() const { return error_; }
    bool inUse() const { return inUse_; }

private:
    QString node_; // the node this hold keeps; empty when it keeps none
    bool held_ = false;
    bool inUse_ = false;
    QString error_;
};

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
    bool inUse() const override { return inUse_; }
    // The kernel names of the ports present, and beside them the stable names
    // of those that have one.
    QStringList availablePorts() const override;
    QString stableName(const QString &name) const override;

private:
    bool applySettings();
    QSerialPort &port() const;
    void releaseDevice();

    mutable std::unique_ptr<QSerialPort> port_;
    QString name_ = QStringLiteral("COM1");
    LineSettings settings_;
    QString error_;
    QString stableDir_;
    QString lockedNode_; // the device this port holds while open
    bool inUse_ = false;
};

} // namespace qm
