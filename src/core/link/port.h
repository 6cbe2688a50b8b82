#pragma once
// The serial operations the link needs. The real adapter sits on QSerialPort; the
// simulated bus serves units on the same clock as the link.

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace qm {

// Why a port could not be opened when another program (another master on the
// same converter) holds its device; %1 is the device node.
inline const QString kPortInUse = QStringLiteral("Porta em uso por outro programa (%1)");

enum class Parity { None, Even, Odd };

struct LineSettings {
    int baudRate = 9600;
    Parity parity = Parity::None;
    int stopBits = 2;
    int dataBits = 8;

    // Bits a character takes on the line: start, data, parity, stop.
    int bitsPerChar() const { return 1 + dataBits + (parity == Parity::None ? 0 : 1) + stopBits; }
    // Line time of one character in microseconds.
    int64_t charTimeUs() const { return (int64_t(bitsPerChar()) * 1000000 + baudRate - 1) / baudRate; }
    // The silent interval that ends an RTU frame: 3.5 characters, at least 1.75 ms above 19200 baud.
    int64_t frameGapUs() const { return baudRate > 19200 ? 1750 : (charTimeUs() * 7 + 1) / 2; }
    bool operator==(const LineSettings &) const = default;
};

class Port {
public:
    virtual ~Port() = default;

    virtual QString portName() const = 0;
    // An open port is closed and opened again under the new name.
    virtual bool setPortName(const QString &name) = 0;
    virtual LineSettings lineSettings() const = 0;
    // Takes effect at once on an open port.
    virtual bool setLineSettings(const LineSettings &s) = 0;

    virtual bool open() = 0; // no effect when already open
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    virtual bool purge() = 0;                                // empty input and output queues
    virtual bool purgeOutput() = 0;                          // empty the output queue only
    virtual int64_t bytesWaiting() = 0;                      // -1 when the port cannot be asked
    virtual int64_t write(const uint8_t *data, int len) = 0; // bytes accepted, -1 on failure
    virtual int64_t read(uint8_t *data, int maxLen) = 0;     // bytes read, -1 on failure
    // Copies waiting bytes without taking them; -1 on failure.
    virtual int64_t peek(uint8_t *data, int maxLen) = 0;
    // Blocks until more bytes arrive or `us` passes; true when bytes arrived.
    virtual bool waitForBytes(int64_t us) = 0;

    virtual QString errorString() const = 0;
    // True when the last open was refused because another program holds the
    // device; errorString() then gives kPortInUse.
    virtual bool inUse() const { return false; }
    // Names of the serial ports present.
    virtual QStringList availablePorts() const = 0;
    // The name of port `name` that survives a re-plug (a converter that comes
    // back under another kernel name), or an empty text when it has none.
    virtual QString stableName(const QString &name) const
    {
        Q_UNUSED(name);
        return QString();
    }
};

// The message an operation shows when its port cannot be opened: its own coded
// text followed by the port's reason, or, when the device is held by another
// program, that reason with the operation's code, so that the operator is not
// sent looking for a converter that is plugged in and working for someone else.
inline const QString kPortReason = QStringLiteral("Motivo: %1");
inline QString openFailureMessage(const Port &port, const QString &codedText)
{
    if (!port.inUse()) {
        const QString why = port.errorString();
        return why.isEmpty() ? codedText : codedText + QLatin1Char('\n') + kPortReason.arg(why);
    }
    static const QRegularExpression code(QStringLiteral("E\\d+\\s*$"));
    const QRegularExpressionMatch m = code.match(codedText);
    return port.errorString() + (m.hasMatch() ? QStringLiteral(". ") + m.captured(0).trimmed() : QString());
}

} // namespace qm
