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

// What a request calls for in reply: the unit it addressed, its function and the
// length of a normal reply (5 + 2n for a read of n registers, 8 for a write).
// A broadcast or an unknown frame calls for nothing (length 0).
struct ReplyShape {
    uint8_t address = 0;
    uint8_t function = 0;
    int length = 0;
    bool expected() const { return length > 0; }
};
ReplyShape expectedReply(const uint8_t *request, int len);
// Length of the reply a request calls for (ReplyShape::length).
int expectedReplyLength(const uint8_t *request, int len);

// How a whole frame stands against the request it should answer.
enum class ReplyCheck {
    Missing,   // no bytes
    Corrupt,   // bytes that are not an intact frame answering the request
    Exception, // the unit's exception reply: it refused the request
    Good,      // the reply the request calls for: address, function, byte count, CRC
};
ReplyCheck checkReply(const uint8_t *frame, int len, const ReplyShape &want);

// A reply taken apart: what operations read instead of indexing the frame.
struct ParsedReply {
    ReplyCheck check = ReplyCheck::Missing;
    uint8_t address = 0;
    uint8_t function = 0;
    uint8_t exceptionCode = 0; // Exception only
    int byteCount = 0;         // read replies: the byte count field
    QByteArray data;           // read replies: the register bytes
};
ParsedReply parseReply(const uint8_t *frame, int len, const ReplyShape &want);

// Length of the intact frame at the start of `bytes`, judged by its function
// (read reply, write reply, exception), or 0 when it does not begin with one.
int intactFrameLength(const uint8_t *bytes, int len);

// Where the reply to `want` stands in `bytes` received after the request: the
// first whole frame answering the request (address, function or its exception
// form, byte count, CRC). Whole, intact frames before it that do not answer it
// (late replies of earlier exchanges, frames for other units) are skipped whole;
// bytes that begin no frame (a converter's turnaround byte, noise between
// frames) one by one. -1 when the reply is not (yet) there. `*skipped` receives
// the bytes before the reply; when it is not there, the bytes before the first
// place its header begins (a corrupt or unfinished reply), or else the bytes up
// to the end of the last stray frame.
int findReply(const uint8_t *bytes, int len, const ReplyShape &want, int *skipped = nullptr);

QString hexBytes(const uint8_t *data, int len, const QString &sep = QStringLiteral(" "));
QString hex4(uint16_t v);

} // namespace qm
