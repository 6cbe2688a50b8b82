#pragma once
// The real port: QSerialPort behind the Port seam. Use it from one thread only
// (the station thread that owns the link).

#include "core/link/port.h"

#include <memory>

class QSerialPort;

namespace qm {

class SerialPort final : public Port {
public:
    SerialPort();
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
    QStringList availablePorts() const override;

private:
    bool applySettings();
    QSerialPort &port() const;

    mutable std::unique_ptr<QSerialPort> port_;
    QString name_ = QStringLiteral("COM1");
    LineSettings settings_;
    QString error_;
};

} // namespace qm
