#include "core/device/logger_ops.h"

#include "core/device/progress_hold.h"
#include "core/device/registers.h"
#include "core/link/modbus_codec.h"
#include "core/station.h"

#include <algorithm>

namespace qm {

namespace {
thread_local int progressHolds = 0;

void stepBar(Station &s, int by)
{
    if (progressHolds == 0)
        s.view.stepProgress(kProgressBar, by);
}
} // namespace

ProgressHold::ProgressHold()
{
    ++progressHolds;
}
ProgressHold::~ProgressHold()
{
    --progressHolds;
}
bool ProgressHold::held()
{
    return progressHolds > 0;
}

bool ReadDataLoggerSize(Station &s)
{
    Link &l = s.link;
    DeviceState &d = s.device;
    d.loggerSizeValid = false;
    if (!s.checkSelection(kW051, kE052Logger))
        return false;
    const uint8_t address = s.selection.currentAddress();
    // The stop-event numbering belongs to one unit.
    if (address != d.LastSizeReadAddress)
        d.decoder.OffEventCount = 0;
    d.LastSizeReadAddress = address;

    l.BuildReadRequest(reg::LoggerSize, 1);
    d.ExpectedReplyLength = 7;
    l.takePortFailure(); // judged by this exchange only
    if (!l.openPort(kE031Port) || !l.transmit(8, 50, 10))
        return false;
    l.awaitReply(50);
    stepBar(s, 10);
    const bool ok = ReceiveLoggerReply(s, d.ExpectedReplyLength);
    if (!ok && l.portFailed())
        s.op.message(kE031Port);
    d.loggerSizeValid = ok;
    return ok;
}

bool ReceiveLoggerReply(Station &s, int expectedLength)
{
    Link &l = s.link;
    DeviceState &d = s.device;
    l.ReplyCrcFailed = false;
    s.port.purgeOutput();
    // A port that cannot be read is said by the caller, in its own words.
    if (!l.readWaiting())
        return false;
    const auto &f = l.FrameBuffer;

    // Each check logs on its own. When nothing arrived the request is still in
    // FrameBuffer, so a silent unit logs all three and leaves ReplyCrcFailed set.
    if (l.RxCount <= 4)
        l.LogNoResponse();
    const bool lengthOk = !(f[1] == 3 && f[2] + 5 != expectedLength);
    if (!lengthOk)
        l.LogLengthError();
    if (!l.rxCrcOk()) {
        l.ReplyCrcFailed = true;
        l.LogCrcError();
        s.view.setColor(kProgressBar, QStringLiteral("red"));
        return false;
    }
    s.view.setText(kEdit1, QStringLiteral("0000"));
    s.view.setText(kEdit3, QString::number(l.RxCount));

    // Only the reply to this very request is used: a late reply of another unit
    // or of an earlier chunk never gives a size or logger bytes.
    const bool readReply = f[1] == 3 && l.replyGood();
    if (readReply) {
        const int32_t r = l.RequestedRegister;
        if (r == reg::LoggerSize) {
            d.LoggerByteCount = (d.LoggerByteCount & ~0xFFFF) | (f[3] << 8 | f[4]);
            s.view.setText(kEdit2, QString::number(d.LoggerByteCount));
            s.view.setText(kLabel2, QStringLiteral("Qtd bytes Datalogger ="));
            s.view.setText(kEdit1, QStringLiteral("OK"));
            s.view.setText(kLabel3, QStringLiteral("Eventos livres Datalogger"));
            // Unclamped: a count above the capacity shows a negative figure.
            s.view.setText(kEdit3,
                           QStringLiteral("on/off = ") + QString::number(kLoggerEvents - d.LoggerByteCount / 6));
        } else if (r >= 9 && r <= 4108) {
            const int n = uint8_t(2 * d.ChunkRegisterCount);
            const int room = int(d.LoggerImage.size()) - d.LoggerImageOffset;
            if (d.LoggerImageOffset >= 0 && room > 0)
                std::copy_n(f.begin() + 3, std::min({n, room, int(f.size()) - 3}),
                            d.LoggerImage.begin() + d.LoggerImageOffset);
        }
    }
    stepBar(s, 30);
    return readReply && lengthOk && l.RxCount == expectedLength;
}

CommandAnswer ExchangeUnitCommand(Station &s, int len)
{
    Link &l = s.link;
    if (!l.transmit(len, 0, 10))
        return CommandAnswer::NotSent;
    l.awaitReply(100);
    s.view.setText(kEdit1, hex4(l.frameCrc(len)));
    s.view.setText(kEdit2, hexBytes(l.FrameBuffer.data() + len - 2, 2, QString()));
    if (!l.readWaiting()) {
        l.reportPortError(QStringLiteral("ler"));
        return CommandAnswer::NotSent;
    }
    if (l.RxCount < 4) {
        l.showShortReply(QStringLiteral("Nao Responde"));
        s.view.setText(kEdit3, QString());
        return CommandAnswer::None;
    }
    // Only the unit's echo of the command confirms it: an exception reply means
    // the unit did nothing, and a frame of another exchange means nothing here.
    return l.replyGood() ? CommandAnswer::Good : CommandAnswer::Bad;
}

void showLoggerEmptied(Station &s, const QString &label1, const QString &edit1)
{
    s.view.setText(kLabel1, label1);
    s.view.setText(kEdit1, edit1);
    s.view.setText(kEdit2, QStringLiteral("Nao ha mais dados no datalogger"));
    s.view.setText(kLabel2, QStringLiteral("Datalogger ="));
    s.view.setText(kEdit3, QStringLiteral(" "));
}

bool ClearDataLogger(Station &s)
{
    Link &l = s.link;
    const int len = l.setFrame(commandFrame(s.selection.currentAddress(), reg::LoggerClear));
    l.RequestedRegister = reg::LoggerClear;
    if (!l.openPort())
        return false;
    const CommandAnswer answer = ExchangeUnitCommand(s, len);
    if (answer == CommandAnswer::None)
        return s.selection.currentAddress() == 0; // no unit answers a broadcast: sent is all it can be
    if (answer != CommandAnswer::Good)
        return false;
    showLoggerEmptied(s, QStringLiteral("Memo Reinicializada ="), QStringLiteral("Tx Rx OK"));
    return true;
}

bool Button4Click(Station &s)
{
    const bool ok = ReadDataLoggerSize(s);
    s.view.setValue(kProgressBar, 0);
    return ok;
}

bool btRstDataLoggerClick(Station &s)
{
    if (!s.checkSelection(kW004))
        return false;
    if (s.focusedOnBroadcast() && s.op.question(kClearAllQuestion, Buttons::YesNoCancel, DefaultButton::Abandon) != Answer::Yes)
        return false;
    if (s.op.question(kClearQuestion + s.selection.SelectedText + QStringLiteral(" ?"), Buttons::YesNoCancel,
                     DefaultButton::Abandon)
        != Answer::Yes)
        return false;
    const bool ok = ClearDataLogger(s);
    s.view.setValue(kProgressBar, 0);
    return ok;
}

} // namespace qm
