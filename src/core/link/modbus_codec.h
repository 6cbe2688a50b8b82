#pragma once
// Pure Modbus RTU codec: CRC, BCD, the request frames the program sends and the
// reply lengths they call for. No port, no state.

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace qm {

uint16_t ModbusCrc16(const uint8_t *data, int len);
inline uint16_t ModbusCrc16(const QByteArray &b)
{
    return ModbusCrc16(reinterpret_cast<const uint8_t *>(b.constData()), int(b.size()));
}

// Packed BCD of 0 to 99 (tens in the high nibble); larger values are reduced modulo 100.
uint8_t ToBcd(uint8_t v);

// Appends the CRC, low byte first.
void appendCrc(QByteArray &frame);

QByteArray readRequest(uint8_t address, uint16_t start, uint8_t count);
QByteArray writeRequest(uint8_t address, uint16_t start, const QByteArray &registerBytes);
// The units' command frames: one register announced, byte count 2, no data.
QByteArray commandFrame(uint8_t address, uint16_t reg);

// Length of the reply a request calls for: 0 for a broadcast or an unknown frame,
// 5 + 2n for a read of n registers, 8 for a write.
int expectedReplyLength(const uint8_t *request, int len);
// True once `frame` holds a complete reply of `expected` bytes, or a complete
// exception reply (5 bytes, function code with bit 7 set).
bool replyComplete(const uint8_t *frame, int len, int expected);

QString hexBytes(const uint8_t *data, int len, const QString &sep = QStringLiteral(" "));
QString hex4(uint16_t v);

} // namespace qm
