#include "core/link/modbus_codec.h"

namespace qm {

uint16_t ModbusCrc16(const uint8_t *data, int len)
{
    uint16_t crc = 0xFFFF;
    for (int i = 0; i < len; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    }
    return crc;
}

uint8_t ToBcd(uint8_t v)
{
    v %= 100;
    return uint8_t(((v / 10) << 4) | (v % 10));
}

void appendCrc(QByteArray &frame)
{
    const uint16_t crc = ModbusCrc16(frame);
    frame.append(char(crc & 0xFF));
    frame.append(char(crc >> 8));
}

QByteArray readRequest(uint8_t address, uint16_t start, uint8_t count)
{
    QByteArray f;
    f.append(char(address)).append(char(3)).append(char(start >> 8)).append(char(start & 0xFF));
    f.append(char(0)).append(char(count));
    appendCrc(f);
    return f;
}

QByteArray writeRequest(uint8_t address, uint16_t start, const QByteArray &registerBytes)
{
    QByteArray f;
    const int count = int(registerBytes.size() / 2);
    f.append(char(address)).append(char(0x10)).append(char(start >> 8)).append(char(start & 0xFF));
    f.append(char(0)).append(char(count)).append(char(registerBytes.size()));
    f.append(registerBytes);
    appendCrc(f);
    return f;
}

QByteArray commandFrame(uint8_t address, uint16_t reg)
{
    QByteArray f;
    f.append(char(address)).append(char(0x10)).append(char(reg >> 8)).append(char(reg & 0xFF));
    f.append(char(0)).append(char(1)).append(char(2));
    appendCrc(f);
    return f;
}

int expectedReplyLength(const uint8_t *request, int len)
{
    if (len < 6 || request[0] == 0)
        return 0;
    switch (request[1]) {
    case 3:
        return 5 + 2 * request[5];
    case 0x10:
        return 8;
    default:
        return 0;
    }
}

bool replyComplete(const uint8_t *frame, int len, int expected)
{
    if (expected > 0 && len >= expected)
        return true;
    return len >= 5 && (frame[1] & 0x80) != 0;
}

QString hexBytes(const uint8_t *data, int len, const QString &sep)
{
    QString s;
    for (int i = 0; i < len; ++i) {
        if (i)
            s += sep;
        s += QStringLiteral("%1").arg(data[i], 2, 16, QLatin1Char('0')).toUpper();
    }
    return s;
}

QString hex4(uint16_t v) { return QStringLiteral("%1").arg(v, 4, 16, QLatin1Char('0')).toUpper(); }

} // namespace qm
