/*
 * Builds Modbus RTU request frames, works out from a sent request what its reply must look like,
 * and checks or locates that reply in received bytes. A request goes through expectedReply to a
 * ReplyShape, and checkReply, parseReply and findReply judge received bytes against that shape.
 * intactFrameLength lets findReply step over whole frames that answer something else. Every frame
 * carries ModbusCrc16 low byte first, and intact() relies on the CRC of a frame with its own CRC
 * appended coming out zero. No state is kept between calls.
 */
#include "core/link/modbus_codec.h"

namespace qm {

uint16_t ModbusCrc16(const uint8_t *data, int len)
{
    // Standard Modbus CRC: start at 0xFFFF, then for each byte shift right eight times, folding in
    // the reflected polynomial 0xA001 whenever the bit shifted out is 1.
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
    // Example: 123 is first reduced to 23, then packed as 0x23, with tens 2 in the high nibble and
    // units 3 in the low.
    v %= 100;
    return uint8_t(((v / 10) << 4) | (v % 10));
}

void appendCrc(QByteArray &frame)
{
    // Computed over the frame as built so far, so it has to be the last thing appended.
    const uint16_t crc = ModbusCrc16(frame);
    frame.append(char(crc & 0xFF));
    frame.append(char(crc >> 8));
}

QByteArray readRequest(uint8_t address, uint16_t start, uint8_t count)
{
    QByteArray f;
    // Function 3, with the address and the start register big-endian; the register count goes out
    // as high byte 0 and low byte count, so at most 255 registers.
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
    // The register count is half the data size, and the byte count field is the data size itself:
    // 4 bytes give count 2 and byte count 4.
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

ReplyShape expectedReply(const uint8_t *request, int len)
{
    // Fewer than six bytes cannot hold the count field read below, and address 0 is a broadcast,
    // which no unit answers.
    if (len < 6 || request[0] == 0)
        return {};
    switch (request[1]) {
    case 3:
        // Reads the count's low byte: 4 registers call for address, function, byte count, 8 data
        // bytes and 2 CRC bytes, so 5 + 8 = 13.
        return {request[0], 3, 5 + 2 * request[5]};
    case 0x10:
        return {request[0], 0x10, 8};
    default:
        return {};
    }
}

int expectedReplyLength(const uint8_t *request, int len) { return expectedReply(request, len).length; }

namespace {

bool intact(const uint8_t *frame, int len) { return len >= 4 && ModbusCrc16(frame, len) == 0; }

bool isException(const uint8_t *frame, int len, const ReplyShape &want)
{
    return len == 5 && frame[0] == want.address && frame[1] == (want.function | 0x80) && intact(frame, 5);
}

bool isReply(const uint8_t *frame, int len, const ReplyShape &want)
{
    // A normal reply must match the length, address and function exactly; len < 5 also keeps
    // frame[2] below in range.
    if (len != want.length || len < 5 || frame[0] != want.address || frame[1] != want.function)
        return false;
    // For a read the byte count field must agree with the length, so a 13-byte reply must say 8.
    if (want.function == 3 && frame[2] != want.length - 5)
        return false;
    return intact(frame, len);
}

} // namespace

ReplyCheck checkReply(const uint8_t *frame, int len, const ReplyShape &want)
{
    if (len <= 0)
        return ReplyCheck::Missing;
    // A shape that expects nothing makes every non-empty input Corrupt.
    if (want.expected() && isReply(frame, len, want))
        return ReplyCheck::Good;
    if (want.expected() && isException(frame, len, want))
        return ReplyCheck::Exception;
    return ReplyCheck::Corrupt;
}

ParsedReply parseReply(const uint8_t *frame, int len, const ReplyShape &want)
{
    ParsedReply r;
    r.check = checkReply(frame, len, want);
    // Address and function are taken from any frame of two or more bytes, even a Corrupt one; the
    // exception code and the data are taken only from a frame that passed its check.
    if (len >= 2) {
        r.address = frame[0];
        r.function = frame[1];
    }
    if (r.check == ReplyCheck::Exception)
        r.exceptionCode = frame[2];
    if (r.check == ReplyCheck::Good && want.function == 3) {
        r.byteCount = frame[2];
        r.data = QByteArray(reinterpret_cast<const char *>(frame + 3), r.byteCount);
    }
    return r;
}

int intactFrameLength(const uint8_t *bytes, int len)
{
    if (len < 5)
        return 0;
    int n = 0;
    // The high bit of the function marks an exception reply, which is always 5 bytes. A read
    // reply's length comes from its byte count, a write reply is 8, and any other function starts
    // no frame here.
    if (bytes[1] & 0x80)
        n = 5;
    else if (bytes[1] == 3)
        n = 5 + bytes[2];
    else if (bytes[1] == 0x10)
        n = 8;
    // The address is not checked, so a whole frame for another unit also counts; a frame longer
    // than the bytes at hand gives 0.
    return n > 0 && n <= len && intact(bytes, n) ? n : 0;
}

int findReply(const uint8_t *bytes, int len, const ReplyShape &want, int *skipped)
{
    int at = 0;
    int result = -1;
    int strayEnd = 0;   // where the last whole stray frame ends
    int candidate = -1; // first place where the reply's header begins
    while (want.expected() && at < len) {
        const int rest = len - at;
        // The answer is tried before stray frames, so a frame that is both intact and the reply is
        // taken as the reply, not skipped.
        if (rest >= want.length && isReply(bytes + at, want.length, want)) {
            result = at;
            break;
        }
        if (rest >= 5 && isException(bytes + at, 5, want)) {
            result = at;
            break;
        }
        // A whole intact frame that does not answer is skipped in one step, and it marks where the
        // stray bytes end.
        const int stray = intactFrameLength(bytes + at, rest);
        if (stray > 0) {
            at += stray;
            strayEnd = at;
            continue;
        }
        // A converter's turnaround byte or noise between frames: skipped one byte
        // at a time, as only a whole frame answering the request counts.
        const bool header = rest >= 2 && bytes[at] == want.address
                            && (bytes[at + 1] == want.function || bytes[at + 1] == (want.function | 0x80));
        // Only the first header position is kept. With want address 1 and function 3, the bytes 00
        // 01 03 give candidate 1.
        if (candidate < 0 && header)
            candidate = at;
        ++at;
    }
    // Without a reply the header position comes first, so the bytes of a corrupt or unfinished
    // reply are not counted as skipped; 00 01 03 returns -1 with 1 skipped.
    if (skipped)
        *skipped = result >= 0 ? result : (candidate >= 0 ? candidate : strayEnd);
    return result;
}

QString hexBytes(const uint8_t *data, int len, const QString &sep)
{
    QString s;
    for (int i = 0; i < len; ++i) {
        if (i)
            s += sep;
        // Each byte becomes two upper-case hex digits: {0x01, 0xAB} gives "01 AB" with the default
        // separator.
        s += QStringLiteral("%1").arg(data[i], 2, 16, QLatin1Char('0')).toUpper();
    }
    return s;
}

// Four upper-case digits, zero-padded: 0x1A gives "001A".
QString hex4(uint16_t v) { return QStringLiteral("%1").arg(v, 4, 16, QLatin1Char('0')).toUpper(); }

} // namespace qm
