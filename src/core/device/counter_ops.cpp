/*
 * Reads and sets a unit's 32-bit piece counter over the serial link, and turns the operator's
 * typed count into a number. `ReadPieceCounter` does the read exchange and stores the result in
 * the station's device state. Both button handlers use it and share the Edit5 field. The update
 * button shows the count, or clears the field when the read fails. The change button shows the
 * current count, prompts for a new one, checks it with `parsePieceCount`, sends the frame from
 * `pieceCounterSetFrame` and reports the unit's echo. The checkbox handler only stores a setting.
 */
#include "core/device/counter_ops.h"

#include "core/device/registers.h"
#include "core/link/modbus_codec.h"
#include "core/settings/settings_file.h"
#include "core/station.h"

#include <QLocale>
#include <QRegularExpression>

namespace qm {

namespace {
const QString kEdit5 = QStringLiteral("Edit5");
} // namespace

QByteArray pieceCounterSetFrame(uint8_t address, uint32_t count)
{
    QByteArray data;
    // The count goes high byte first; each `char` keeps only the low eight bits of its shift, so
    // 0x01020304 becomes 01 02 03 04.
    data.append(char(count >> 24)).append(char(count >> 16)).append(char(count >> 8)).append(char(count));
    return writeRequest(address, reg::PieceCounter, data);
}

CountInput parsePieceCount(const QString &text, uint32_t *value)
{
    // An empty answer gets its own case, apart from text that is not a number.
    if (text.isEmpty())
        return CountInput::Empty;
    // The prompt writes the limit with its groups ("4.294.967.295"): digits
    // grouped by threes with a point, or the regional group separator, read as
    // the same number.
    static const QRegularExpression whole(QStringLiteral("^([+-]?)0*([0-9]+)$"));
    QString plain = text;
    // The point is tried before the regional separator. The first pattern that matches decides
    // which separator is removed.
    for (const QString &sep : {QStringLiteral("."), QLocale().groupSeparator()}) {
        // An empty separator would turn the pattern into plain runs of digits, so every number of
        // four or more digits would look grouped.
        if (sep.isEmpty())
            continue;
        const QString e = QRegularExpression::escape(sep);
        const QRegularExpression grouped(QStringLiteral("^[+-]?[0-9]{1,3}(%1[0-9]{3})+$").arg(e));
        if (grouped.match(text).hasMatch()) {
            plain = QString(text).remove(sep);
            break;
        }
    }
    // `whole` drops the sign and the leading zeros. "+007" gives the digits "7", and "000" still
    // keeps one "0".
    const auto m = whole.match(plain);
    if (!m.hasMatch())
        return CountInput::NotANumber;
    const QString digits = m.captured(2);
    const bool zero = digits == QLatin1String("0");
    // "-0" is read as zero; any other negative number is refused as not a number.
    if (m.captured(1) == QLatin1String("-") && !zero)
        return CountInput::NotANumber;
    // Any length of digits is a number; only its size decides.
    if (digits.size() > 10 || digits.toULongLong() > 0xFFFFFFFFull)
        return CountInput::TooLarge;
    // `value` may be null, in which case the text is only checked.
    if (value)
        *value = uint32_t(digits.toULongLong());
    return CountInput::Ok;
}

bool ReadPieceCounter(Station &s)
{
    Link &l = s.link;
    const int len = l.setFrame(readRequest(s.selection.currentAddress(), reg::PieceCounter, 4));
    l.RequestedRegister = reg::PieceCounter;
    if (!l.openPort(kE027) || !l.transmit(len, 0, 10))
        return false;
    l.awaitReply(60);
    if (!l.readWaiting()) {
        l.reportPortError(QStringLiteral("ler"));
        return false;
    }
    l.settle(50);
    // A reply shorter than four bytes counts as the unit not answering.
    if (l.RxCount < 4) {
        l.showShortReply(QStringLiteral("Contador Nao Responde"));
        return false;
    }
    const auto &f = l.FrameBuffer;
    // Only the unit's read reply carries the count: an exception reply whose CRC
    // checks would otherwise leave bytes of its CRC in the count.
    if (!l.replyGood()) {
        l.showShortReply(l.rxCrcOk() ? QStringLiteral("Resposta invalida") : QStringLiteral("Erro de CRC"));
        return false;
    }
    // The count starts at byte 3, after the address, function and byte-count bytes. It is
    // assembled unsigned and then widened, so FF FF FF FF stays 4294967295.
    s.device.PieceCount = int64_t(uint32_t(f[3]) << 24 | uint32_t(f[4]) << 16 | uint32_t(f[5]) << 8 | f[6]);
    return true;
}

bool btAtualizaPecasClick(Station &s)
{
    if (!s.checkSelection(kW003))
        return false;
    // A failed read keeps its own texts: a count from an earlier read, maybe of
    // another unit, is not shown as this unit's.
    if (!ReadPieceCounter(s)) {
        // Only Edit5 is cleared; the other texts stay as the failed read left them.
        s.view.setText(kEdit5, QString());
        return false;
    }
    s.view.setText(kEdit5, QString::number(s.device.PieceCount));
    s.view.setText(kEdit1, QStringLiteral("Valor Atualizado OK"));
    s.view.setText(kLabel1, QStringLiteral("Servo disse"));
    s.view.setText(kEdit2, QStringLiteral("Quantidade de pecas"));
    return true;
}

bool Button16Click(Station &s)
{
    Link &l = s.link;
    if (!s.checkSelection(kW040))
        return false;
    // Address "0" reaches every unit. `kW041` is only shown to the operator; it does not ask for
    // an answer.
    const bool broadcast = s.selection.SelectedText == QLatin1String("0");
    if (broadcast)
        s.op.message(kW041);
    // A failed read does not stop the change, so the new value can still be sent to units that
    // gave no read reply.
    if (ReadPieceCounter(s))
        s.view.setText(kEdit5, QString::number(s.device.PieceCount));

    // Cancelling the prompt gives an empty optional, which is treated the same as an empty answer.
    const QString answer = s.op.input(kPieceCountCaption, kPieceCountPrompt, QString()).value_or(QString());
    if (answer.isEmpty()) {
        s.op.message(kW042);
        s.view.setText(kEdit1, QStringLiteral("Sem Alteracao"));
        s.view.setText(kEdit2, QString());
        return false;
    }
    // The typed text stays in Edit5 when it is too large, but is cleared when it is not a number.
    s.view.setText(kEdit5, answer);
    uint32_t count = 0;
    switch (parsePieceCount(answer, &count)) {
    case CountInput::Empty:
    case CountInput::NotANumber:
        s.view.setText(kEdit5, QString());
        s.op.message(kW044);
        return false;
    case CountInput::TooLarge:
        s.op.message(kW045);
        return false;
    case CountInput::Ok:
        break;
    }

    const int len = l.setFrame(pieceCounterSetFrame(s.selection.currentAddress(), count));
    l.RequestedRegister = reg::PieceCounter;
    if (!l.openPort() || !l.transmit(len, 0, 50))
        return false;
    l.awaitReply(100);
    if (!l.readWaiting()) {
        l.reportPortError(QStringLiteral("ler"));
        return false;
    }
    l.settle(50);
    // The unit's echo of the write; an exception reply means it kept its count.
    if (l.replyGood()) {
        s.view.setText(kLabel1, QStringLiteral("Valor alterado para :"));
        s.view.setText(kEdit1, answer);
        s.view.setText(kEdit2, QStringLiteral("Alteracao pecas OK"));
        s.view.setText(kLabel2, QStringLiteral("Tx->Rx"));
        return true;
    }
    // No unit answers a broadcast, so a missing echo still counts as success; the text tells the
    // operator to check each unit.
    if (broadcast) {
        s.view.setText(kEdit1, QStringLiteral("Tx em Broadcasting. Verifique a alteracao em cada servo"));
        return true;
    }
    return false;
}

bool ckbAtualizaContadorMouseDown(Station &s)
{
    // `checked` is read before the click changes the box. A box that is unchecked now stores "1".
    const bool checked = s.view.checked(QStringLiteral("ckbAtualizaContador"));
    return SaveSetting(s.dir.settingsPath(), s.op, checked ? QStringLiteral("0") : QStringLiteral("1"),
                       QStringLiteral("ContadorColeta"));
}

} // namespace qm
