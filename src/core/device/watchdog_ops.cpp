/*
 * Parses, writes and reads the two watchdog times held in registers 16 and 17. parseWatchdogTime
 * classifies each field's text, and btWdtClick sends only when neither field is refused or too
 * large. It writes both times in one register-pair write and checks the unit's echo unless the
 * address is the broadcast. btWdtLerClick reads the same two registers back from a single selected
 * unit into the fields.
 */
#include "core/device/watchdog_ops.h"

#include "core/device/registers.h"
#include "core/station.h"

#include <QRegularExpression>

namespace qm {

WatchdogInput parseWatchdogTime(const QString &text, uint16_t *seconds)
{
    // Leading zeros are dropped from the captured digits, so "-000" gives "0" and is accepted as
    // zero, and "+12" and "0012" both give 12; empty or spaced text has no match.
    static const QRegularExpression whole(QStringLiteral("^([+-]?)0*([0-9]+)$"));
    const auto m = whole.match(text);
    if (!m.hasMatch())
        return WatchdogInput::NotANumber;
    const QString digits = m.captured(2);
    if (m.captured(1) == QLatin1String("-") && digits != QLatin1String("0"))
        return WatchdogInput::Negative;
    // The length test comes first because a longer digit run would not fit toInt; "65536" passes
    // it and fails the value test.
    if (digits.size() > 5 || digits.toInt() > 65535)
        return WatchdogInput::TooLarge;
    if (seconds)
        *seconds = uint16_t(digits.toInt());
    return WatchdogInput::Ok;
}

bool btWdtClick(Station &s)
{
    Link &l = s.link;
    uint16_t hourMeter = 0, counter = 0;
    const WatchdogInput a = parseWatchdogTime(s.view.text(kTeWdtHorim), &hourMeter);
    const WatchdogInput b = parseWatchdogTime(s.view.text(kTeWdtCount), &counter);
    // A negative time would go out as its low 16 bits: refused like any non-number.
    auto refused = [](WatchdogInput i) { return i == WatchdogInput::NotANumber || i == WatchdogInput::Negative; };
    if (refused(a) || refused(b)) {
        s.op.message(kW21);
        return false;
    }
    if (a == WatchdogInput::TooLarge || b == WatchdogInput::TooLarge) {
        s.op.message(kW020);
        return false;
    }
    if (!s.checkSelection(kW22))
        return false;
    // Example: hour meter 300 and counter 60 pack into 0x003C012C, with the counter in the upper
    // 16 bits.
    if (!l.WriteRegisterPair(uint32_t(counter) << 16 | hourMeter, reg::WatchdogHourMeter))
        return false;
    s.view.setColor(kEdit1, QString());
    // A broadcast gets no reply, so it counts as done without waiting.
    if (s.selection.SelectedText == QLatin1String("0")) {
        s.view.setText(kEdit1, QString());
        s.view.setText(kEdit2, QStringLiteral("Endereço transmitido em broadcarting (endereco zero)."));
        return true;
    }
    l.awaitReply(50);
    if (!l.openPort() || !l.readWaiting()) {
        s.op.message(kE013);
        return false;
    }
    if (l.RxCount < 4) {
        l.showShortReply(QStringLiteral("Servo Nao Responde"));
        return false;
    }
    // Only the unit's echo of the write confirms it; an exception reply is a refusal.
    if (!l.replyGood()) {
        // An intact frame that is not the echo, such as an exception, shows Resposta invalida; a
        // bad CRC shows Erro de CRC.
        l.showShortReply(l.rxCrcOk() ? QStringLiteral("Resposta invalida") : QStringLiteral("Erro de CRC"));
        return false;
    }
    s.view.setText(kLabel2, QStringLiteral("Qtd de bytes rx"));
    s.view.setText(kEdit2, QString::number(l.RxCount));
    s.view.setText(kEdit1, QStringLiteral("Resposta do servo ok"));
    s.port.close();
    return true;
}

bool btWdtLerClick(Station &s)
{
    Link &l = s.link;
    if (!s.checkSelection(kW022, kW23))
        return false;
    if (!s.BuildSelection())
        return false;
    if (s.selection.SelectedCount > 1) {
        s.op.message(kW24);
        return false;
    }
    if (!l.SendReadRequest(reg::WatchdogHourMeter, 2))
        return false;
    if (!l.ReceiveReadReply()) {
        // An intact frame that is no answer (the unit refused the read) has no
        // text of the shared routine: say so rather than leave the lines as they were.
        if (l.RxCount >= 4 && !l.ReplyCrcFailed && l.CommErrorFlags == 0)
            l.showShortReply(QStringLiteral("Resposta invalida"));
        return false;
    }
    const auto &f = l.FrameBuffer;
    // Each time is big-endian: bytes 0x01 and 0x2C at f[3] and f[4] read as 300.
    s.view.setText(kTeWdtHorim, QString::number(f[3] * 256 + f[4]));
    s.view.setText(kTeWdtCount, QString::number(f[5] * 256 + f[6]));
    s.view.setText(kEdit1, QStringLiteral("Leitura ok"));
    s.view.setText(kLabel2, QStringLiteral("Qtd bytes rx"));
    s.view.setText(kEdit2, QString::number(l.RxCount));
    return true;
}

} // namespace qm
