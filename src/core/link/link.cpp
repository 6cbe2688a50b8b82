/*
 * Carries each Modbus exchange through a fixed order of calls. setFrame puts the request in
 * FrameBuffer, openPort opens the port, transmit clears the queues and writeFrame sends the frame,
 * awaitReply waits for the answer, and readWaiting takes it back into FrameBuffer. The shared link
 * state ties these steps together. expect_ and check_ hold the reply the last request calls for
 * and how the bytes read compare with it. lineBusyUntilUs_ times the frame gap. drainFirst_ and
 * unsureAddress_ decide when the line must be drained of late replies before a write. Failures
 * close the port and raise portFailed_, which callers collect with takePortFailure.
 */
#include "core/link/link.h"

#include "core/common/regional.h"
#include "core/common/text_file.h"
#include "core/link/modbus_codec.h"
#include "core/station.h"

#include <QByteArray>
#include <algorithm>

namespace qm {

Link::Link(Station &station, Timing timing) : s_(station), timing_(timing) {}

int Link::setFrame(const QByteArray &frame)
{
    // A frame longer than the buffer is cut to 256 bytes, and the returned length is what will be
    // sent.
    const int n = std::min<int>(int(frame.size()), int(FrameBuffer.size()));
    std::copy_n(reinterpret_cast<const uint8_t *>(frame.constData()), n, FrameBuffer.begin());
    return n;
}

// len counts the two trailing CRC bytes, which the sum leaves out.
uint16_t Link::frameCrc(int len) const { return ModbusCrc16(FrameBuffer.data(), len - 2); }

bool Link::openPort(const QString &failure)
{
    // An already open port schedules no drain; only a fresh open calls portOpened.
    if (s_.port.isOpen())
        return true;
    if (s_.port.open()) {
        portOpened();
        return true;
    }
    // The port never opened, so there is nothing to close, but the walk over units must still see
    // the failure.
    portFailed_ = true;
    if (failure.isEmpty())
        reportPortError(QStringLiteral("abrir"));
    else
        s_.op.message(openFailureMessage(s_.port, failure));
    return false;
}

void Link::reportPortError(const QString &verb)
{
    s_.op.error(QStringLiteral("Erro ao %1 a porta %2: %3").arg(verb, s_.port.portName(), s_.port.errorString()));
}

void Link::portLost()
{
    portFailed_ = true;
    // A port in error (a converter pulled out) stays in error while it is open:
    // closed, the next operation opens it again and finds the device back.
    s_.port.close();
}

bool Link::transmit(int len, int beforeMs, int afterMs, const QString &failure)
{
    // Every refused purge or write ends the same way: it shows its message, then portLost flags
    // the failure and closes the port.
    auto fail = [&](const QString &verb) {
        if (failure.isEmpty())
            reportPortError(verb);
        else
            s_.op.message(failure);
        portLost();
        return false;
    };
    // Nothing sent yet: no reply may be taken for this request.
    expect_ = {};
    if (beforeMs > 0)
        settle(beforeMs);
    if (!s_.port.purge())
        return fail(QStringLiteral("esvaziar"));
    if (afterMs > 0)
        settle(afterMs);
    if (!writeFrame(len))
        return fail(QStringLiteral("escrever na"));
    return true;
}

bool Link::writeFrame(int len, int replyLength)
{
    // The len check keeps an empty write from using up the drain owed after an open. A failed
    // drain clears expect_ so that no reply is matched to an unsent frame.
    if (drainFirst_ && len > 0) {
        drainFirst_ = false;
        if (drainLine() < 0) {
            expect_ = {};
            return false;
        }
    }
    // FrameBuffer[0] is the target address, and the value -1 never matches it. The answered flag
    // is read and cleared before the drain, so only an answer since the last drain counts.
    if (len > 0 && FrameBuffer[0] == unsureAddress_) {
        const bool answered = answeredSinceDrain_;
        answeredSinceDrain_ = false;
        const int64_t dropped = drainLine();
        if (dropped < 0) {
            expect_ = {};
            return false;
        }
        // Quiet after an answered request: no late reply is on its way any more.
        if (dropped == 0 && answered)
            unsureAddress_ = -1;
    }
    expect_ = expectedReply(FrameBuffer.data(), len);
    // The override applies only when a reply is expected, so a broadcast stays without one.
    if (replyLength >= 0 && expect_.expected())
        expect_.length = replyLength;
    // Reset so that the verdict on an earlier reply does not outlive this write.
    check_ = ReplyCheck::Missing;
    const int64_t n = s_.port.write(FrameBuffer.data(), len);
    // A short write counts as a failure, and the reply shape is dropped with it.
    if (n != len) {
        expect_ = {};
        return false;
    }
    // The line stays busy until the last character leaves; for example, 8 bytes at a charTimeUs of
    // 1000 keep it busy for 8000 µs.
    lineBusyUntilUs_ = s_.clock.nowUs() + len * s_.port.lineSettings().charTimeUs();
    return true;
}

ParsedReply Link::reply() const { return parseReply(FrameBuffer.data(), RxCount, expect_); }

void Link::settle(int ms)
{
    if (timing_ == Timing::Fixed) {
        s_.clock.sleepMs(ms);
        return;
    }
    // The line needs its frame gap after it was last busy, once.
    const int64_t need = lineBusyUntilUs_ + s_.port.lineSettings().frameGapUs() - s_.clock.nowUs();
    s_.clock.sleepUs(std::min<int64_t>(int64_t(ms) * 1000, need));
}

int64_t Link::drainQuietUs() const { return 255 * s_.port.lineSettings().charTimeUs(); }

int64_t Link::drainLine()
{
    if (!s_.port.isOpen())
        return 0;
    const int64_t start = s_.clock.nowUs();
    // Each byte that arrives pushes the quiet end forward, but never past limit, which is fixed at
    // the start.
    const int64_t limit = start + drainLimitUs();
    const int64_t quiet = drainQuietUs();
    int64_t lastByte = start;
    int64_t dropped = 0;
    std::array<uint8_t, 512> sink{};
    for (;;) {
        const int64_t waiting = s_.port.bytesWaiting();
        // A negative count means the port failed; the caller gets -1.
        if (waiting < 0) {
            portLost();
            return -1;
        }
        if (waiting > 0) {
            const int64_t n = s_.port.read(sink.data(), int(std::min<int64_t>(waiting, int64_t(sink.size()))));
            if (n < 0) {
                portLost();
                return -1;
            }
            dropped += n;
            lastByte = s_.clock.nowUs();
        }
        const int64_t now = s_.clock.nowUs();
        const int64_t end = std::min(lastByte + quiet, limit);
        if (now >= end)
            break;
        // A timeout on an open port loops back to recheck the end, while a closed port ends the
        // drain.
        if (!s_.port.waitForBytes(end - now) && !s_.port.isOpen())
            break;
    }
    strayBytes_ += dropped;
    // Draining is line activity, so the next frame keeps its gap after it.
    lineBusyUntilUs_ = std::max(lineBusyUntilUs_, s_.clock.nowUs());
    drainFirst_ = false; // the line is known quiet now
    return dropped;
}

void Link::awaitReply(int ms)
{
    if (timing_ == Timing::Fixed) {
        s_.clock.sleepMs(ms);
        return;
    }
    // A broadcast, or nothing sent: no reply will end the wait.
    if (!expect_.expected()) {
        settle(ms);
        return;
    }
    // The deadline is fixed once, so bytes that do not match do not extend the wait.
    const int64_t deadline = s_.clock.nowUs() + int64_t(ms) * 1000;
    std::array<uint8_t, 512> peeked{};
    for (;;) {
        const int64_t waiting = s_.port.bytesWaiting();
        // Errors are left to readWaiting, which reads the port next and reports them.
        if (waiting < 0)
            return;
        if (waiting > 0) {
            // Only the reply to this request ends the wait: a late frame of an
            // earlier exchange does not.
            const int64_t n = s_.port.peek(peeked.data(), int(std::min<int64_t>(waiting, int64_t(peeked.size()))));
            // peek leaves the bytes in place for readWaiting to take.
            if (n > 0 && findReply(peeked.data(), int(n), expect_) >= 0)
                return;
        }
        const int64_t left = deadline - s_.clock.nowUs();
        if (left <= 0)
            return;
        if (!s_.port.waitForBytes(left) && !s_.port.isOpen())
            return;
    }
}

bool Link::readWaiting()
{
    check_ = ReplyCheck::Missing;
    const int64_t waiting = s_.port.bytesWaiting();
    if (waiting < 0) {
        RxCount = 0;
        portLost();
        return false;
    }
    lineBusyUntilUs_ = std::max(lineBusyUntilUs_, s_.clock.nowUs());
    std::array<uint8_t, 512> in{};
    const int want = int(std::min<int64_t>(waiting, int64_t(in.size())));
    int got = 0;
    if (want > 0) {
        const int64_t n = s_.port.read(in.data(), want);
        if (n < 0) {
            RxCount = 0;
            portLost();
            return false;
        }
        got = int(n);
    }
    int skipped = 0;
    // at is the offset of the reply, or negative when none is found. skipped counts the leading
    // bytes that belong to no reply.
    const int at = findReply(in.data(), got, expect_, &skipped);
    int start = skipped;
    int len = got - skipped;
    if (at >= 0) {
        start = at;
        // A good reply is taken at exactly its expected length; otherwise only five bytes from at
        // are kept.
        len = checkReply(in.data() + at, expect_.length, expect_) == ReplyCheck::Good ? expect_.length : 5;
    }
    // Everything before the kept bytes is counted as stray.
    strayBytes_ += start;
    // At most what RxCount can count; a longer burst is no reply of ours anyway.
    len = std::min(len, 255);
    RxCount = uint8_t(len);
    if (len > 0)
        std::copy_n(in.begin() + start, len, FrameBuffer.begin());
    check_ = checkReply(FrameBuffer.data(), len, expect_);
    // Only one uncertain address is tracked. An unanswered request to another unit replaces it and
    // resets its answered flag.
    if (expect_.expected()) {
        if (check_ == ReplyCheck::Good || check_ == ReplyCheck::Exception) {
            if (expect_.address == unsureAddress_)
                answeredSinceDrain_ = true;
        } else {
            unsureAddress_ = expect_.address;
            answeredSinceDrain_ = false;
        }
    }
    return true;
}

void Link::showShortReply(const QString &verdict)
{
    s_.view.setText(kLabel1, QStringLiteral("Qtd Bytes Rx ="));
    s_.view.setText(kEdit1, QString::number(RxCount));
    s_.view.setText(kLabel2, QStringLiteral("Servo disse"));
    s_.view.setText(kEdit2, verdict);
}

// A frame checked together with its own CRC gives zero when it is intact.
bool Link::rxCrcOk() const { return ModbusCrc16(FrameBuffer.data(), RxCount) == 0; }

void Link::BuildReadRequest(int32_t start, uint8_t count)
{
    // Only the low 16 bits of start go into the frame, while RequestedRegister keeps the full
    // value.
    setFrame(readRequest(s_.selection.currentAddress(), uint16_t(start & 0xFFFF), count));
    RequestedRegister = start;
}

bool Link::BroadcastConfigWrite(uint8_t config)
{
    QByteArray data;
    // The register value is written as two big-endian bytes: 0, then config.
    data.append(char(0)).append(char(config));
    const int len = setFrame(writeRequest(0, 10, data));
    RequestedRegister = 10;
    if (!openPort(kE034))
        return false;
    // The units were not told: the success text must not appear.
    if (!transmit(len, 0, 10, kE034)) {
        s_.port.close();
        return false;
    }
    // A broadcast gets no reply, so the wait only lets the frame leave the line.
    settle(30);
    s_.view.setColor(kEdit1, QString());
    s_.view.setText(kEdit3, QStringLiteral("Endereço transmitido em broadcarting (endereco zero)."));
    s_.port.close();
    return true;
}

bool Link::WriteRegisterPair(uint32_t value, uint8_t reg)
{
    QByteArray data;
    // The low word goes first, each word big-endian: 0x12345678 gives 56 78 12 34.
    data.append(char((value >> 8) & 0xFF)).append(char(value & 0xFF));
    data.append(char((value >> 24) & 0xFF)).append(char((value >> 16) & 0xFF));
    const int len = setFrame(writeRequest(s_.selection.currentAddress(), reg, data));
    RequestedRegister = reg;
    if (!openPort(kE035) || !transmit(len, 0, 10, kE035))
        return false;
    // Only waits; the caller reads the reply.
    awaitReply(30);
    return true;
}

bool Link::SendReadRequest(uint8_t reg, uint8_t count)
{
    const int len = setFrame(readRequest(s_.selection.currentAddress(), reg, count));
    RequestedRegister = reg;
    // Nothing sent: the reply wait must not take what an earlier exchange left.
    expect_ = {};
    if (!openPort(kE036) || !transmit(len, 10, 10, kE036))
        return false;
    // ReceiveReadReply waits again. In Adaptive mode its wait ends at once when this one already
    // saw the reply.
    awaitReply(50);
    return true;
}

bool Link::ReceiveReadReply()
{
    // Cleared here so the flags describe this reply alone.
    CommErrorFlags = 0;
    ReplyCrcFailed = false;
    awaitReply(50);
    if (!readWaiting()) {
        s_.op.message(kE037);
        return false;
    }
    // Exactly four bytes are logged as no response, yet still go on to the CRC check.
    if (RxCount <= 4)
        LogNoResponse();
    if (RxCount < 4) {
        showShortReply(QStringLiteral("Horimetro Nao Responde"));
        return false;
    }
    if (!rxCrcOk()) {
        ReplyCrcFailed = true;
        LogCrcError();
    }
    // The reply is usable only if the CRC is intact, no flag is raised and it matches the request.
    return !ReplyCrcFailed && CommErrorFlags == 0 && replyGood();
}

void Link::logFailure(uint8_t flag, const QString &what)
{
    // Flags accumulate with OR until ReceiveReadReply clears them.
    CommErrorFlags |= flag;
    AppendLogLine(QStringLiteral("Servo ") + s_.currentMachineName() + QLatin1Char(' ') + what + QLatin1Char(' ')
                  + regionalDateTime(s_.clock.wallTime()));
}

void Link::LogCrcError() { logFailure(commflag::Crc, QStringLiteral("Erro de CRC")); }
void Link::LogNoResponse() { logFailure(commflag::NoResponse, QStringLiteral("Nao responde ou esta desligada")); }
void Link::LogLengthError() { logFailure(commflag::Length, QStringLiteral("Erro quantidade bytes recebido")); }

bool Link::AppendLogLine(const QString &line)
{
    // If the line cannot be written, E031 is shown and the status lines stay as they were.
    if (!appendTextLine(s_.dir.logPath(), line)) {
        s_.op.message(kE031);
        return false;
    }
    s_.view.setText(kLabel1, QStringLiteral("Info"));
    s_.view.setText(kEdit1, QStringLiteral("Algum servo selecionado gerou erro"));
    s_.view.setText(kLabel2, QStringLiteral("Info"));
    s_.view.setText(kEdit2, QStringLiteral("Verifique o erro ocorrido no arquivo de log"));
    return true;
}

} // namespace qm
