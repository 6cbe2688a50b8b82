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
    const int n = std::min<int>(int(frame.size()), int(FrameBuffer.size()));
    std::copy_n(reinterpret_cast<const uint8_t *>(frame.constData()), n, FrameBuffer.begin());
    return n;
}

uint16_t Link::frameCrc(int len) const { return ModbusCrc16(FrameBuffer.data(), len - 2); }

bool Link::writeFrame(int len)
{
    expectedReply_ = expectedReplyLength(FrameBuffer.data(), len);
    const int64_t n = s_.port.write(FrameBuffer.data(), len);
    if (n < 0)
        return false;
    lineBusyUntilUs_ = s_.clock.nowUs() + len * s_.port.lineSettings().charTimeUs();
    return true;
}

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

void Link::awaitReply(int ms)
{
    if (timing_ == Timing::Fixed) {
        s_.clock.sleepMs(ms);
        return;
    }
    // A broadcast, or nothing sent: no reply will end the wait.
    if (expectedReply_ == 0) {
        settle(ms);
        return;
    }
    const int64_t deadline = s_.clock.nowUs() + int64_t(ms) * 1000;
    std::array<uint8_t, 256> peeked{};
    for (;;) {
        const int64_t waiting = s_.port.bytesWaiting();
        if (waiting < 0)
            return;
        if (waiting > 0) {
            const int64_t n = s_.port.peek(peeked.data(), int(std::min<int64_t>(waiting, 256)));
            if (n > 0 && replyComplete(peeked.data(), int(n), expectedReply_))
                return;
        }
        const int64_t left = deadline - s_.clock.nowUs();
        if (left <= 0)
            return;
        if (!s_.port.waitForBytes(left) && !s_.port.isOpen())
            return;
    }
}

bool Link::readWaiting() { return readWaitingUpTo(int(FrameBuffer.size())); }

bool Link::readWaitingUpTo(int maxLen)
{
    const int64_t waiting = s_.port.bytesWaiting();
    if (waiting < 0) {
        RxCount = 0;
        return false;
    }
    RxCount = uint8_t(waiting & 0xFF);
    lineBusyUntilUs_ = std::max(lineBusyUntilUs_, s_.clock.nowUs());
    const int want = std::min<int>(RxCount, maxLen);
    if (want == 0)
        return true;
    if (s_.port.read(FrameBuffer.data(), want) < 0) {
        RxCount = 0;
        return false;
    }
    return true;
}

void Link::showShortReply(const QString &verdict)
{
    s_.view.setText(QStringLiteral("Label1"), QStringLiteral("Qtd Bytes Rx ="));
    s_.view.setText(QStringLiteral("Edit1"), QString::number(RxCount));
    s_.view.setText(QStringLiteral("Label2"), QStringLiteral("Servo disse"));
    s_.view.setText(QStringLiteral("Edit2"), verdict);
}

bool Link::rxCrcOk() const { return ModbusCrc16(FrameBuffer.data(), RxCount) == 0; }

void Link::BuildReadRequest(int32_t start, uint8_t count)
{
    setFrame(readRequest(s_.selection.currentAddress(), uint16_t(start & 0xFFFF), count));
    RequestedRegister = start;
}

bool Link::BroadcastConfigWrite(uint8_t config)
{
    QByteArray data;
    data.append(char(0)).append(char(config));
    const int len = setFrame(writeRequest(0, 10, data));
    RequestedRegister = 10;
    if (!s_.port.open()) {
        s_.op.message(kE034);
        return false;
    }
    s_.port.purge();
    settle(10);
    writeFrame(len);
    settle(30);
    s_.view.setColor(QStringLiteral("Edit1"), QString());
    s_.view.setText(QStringLiteral("Edit3"), QStringLiteral("Endereço transmitido em broadcarting (endereco zero)."));
    s_.port.close();
    return true;
}

bool Link::WriteRegisterPair(uint32_t value, uint8_t reg)
{
    QByteArray data;
    data.append(char((value >> 8) & 0xFF)).append(char(value & 0xFF));
    data.append(char((value >> 24) & 0xFF)).append(char((value >> 16) & 0xFF));
    const int len = setFrame(writeRequest(s_.selection.currentAddress(), reg, data));
    RequestedRegister = reg;
    if (!s_.port.open()) {
        s_.op.message(kE035);
        return false;
    }
    s_.port.purge();
    settle(10);
    writeFrame(len);
    awaitReply(30);
    return true;
}

bool Link::SendReadRequest(uint8_t reg, uint8_t count)
{
    const int len = setFrame(readRequest(s_.selection.currentAddress(), reg, count));
    RequestedRegister = reg;
    // Nothing sent: the reply wait must not take what an earlier exchange left.
    expectedReply_ = 0;
    if (!s_.port.open()) {
        s_.op.message(kE036);
        return false;
    }
    settle(10);
    s_.port.purge();
    settle(10);
    writeFrame(len);
    awaitReply(50);
    return true;
}

bool Link::ReceiveReadReply()
{
    CommErrorFlags = 0;
    ReplyCrcFailed = false;
    awaitReply(50);
    if (!readWaiting()) {
        s_.op.message(kE037);
        return false;
    }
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
    return !ReplyCrcFailed && CommErrorFlags == 0;
}

void Link::logFailure(uint8_t flag, const QString &what)
{
    CommErrorFlags |= flag;
    AppendLogLine(QStringLiteral("Servo ") + s_.currentMachineName() + QLatin1Char(' ') + what + QLatin1Char(' ')
                  + regionalDateTime(s_.clock.wallTime()));
}

void Link::LogCrcError() { logFailure(commflag::Crc, QStringLiteral("Erro de CRC")); }
void Link::LogNoResponse() { logFailure(commflag::NoResponse, QStringLiteral("Nao responde ou esta desligada")); }
void Link::LogLengthError() { logFailure(commflag::Length, QStringLiteral("Erro quantidade bytes recebido")); }

bool Link::AppendLogLine(const QString &line)
{
    if (!appendTextLine(s_.dir.logPath(), line)) {
        s_.op.message(kE031);
        return false;
    }
    s_.view.setText(QStringLiteral("Label1"), QStringLiteral("Info"));
    s_.view.setText(QStringLiteral("Edit1"), QStringLiteral("Algum servo selecionado gerou erro"));
    s_.view.setText(QStringLiteral("Label2"), QStringLiteral("Info"));
    s_.view.setText(QStringLiteral("Edit2"), QStringLiteral("Verifique o erro ocorrido no arquivo de log"));
    return true;
}

} // namespace qm
