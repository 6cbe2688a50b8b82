/*
 * Reads, shows and resets a unit's hour-meter block. `ReadHourMeter` does the exchange, accepts
 * the reply through `hourMeterReplyGood` and decodes it with `parseHourMeterBlock` into
 * `HourMeterReading`. It sets or clears `HourMeterRxFailed` to match, and `UpdateHourTotals` then
 * consumes that flag. The read button runs the read and the totals update in that order, then
 * shows the last reset date from the machine table. The reset button reads and totals first, so
 * hours counted before the reset are added. It then sends the reset, zeroes the stored previous
 * readings and stamps the reset time, creating the machine row from the selected machine names
 * when there is none.
 */
#include "core/device/hour_meter_ops.h"

#include "core/common/regional.h"
#include "core/device/hour_totals.h"
#include "core/device/logger_ops.h"
#include "core/device/registers.h"
#include "core/link/modbus_codec.h"
#include "core/station.h"
#include "core/store/tables.h"

namespace qm {

namespace {
// These are index-paired with `kTimeCaptions` and with the worked, stopped and energized order
// used in `btLeHorimClick`.
const QString kTimeFields[3] = {QStringLiteral("Edit6"), QStringLiteral("Edit7"), QStringLiteral("Edit8")};
const QString kTimeCaptions[3] = {QStringLiteral("Label10"), QStringLiteral("Label11"), QStringLiteral("Label12")};
const QString kTeData = QStringLiteral("teData");

// Reads four bytes high byte first; the signed cast turns a value with its top bit set negative.
// For example, 00 00 01 2C gives 300.
int32_t be32(const uint8_t *p) { return int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]); }

// A time is six bytes: four for hours, then one for minutes and one for seconds.
HourMeterTime timeAt(const uint8_t *p) { return {be32(p), p[4], p[5]}; }


// The reply of the unit asked: its address, function 3 and the 35 bytes with a
// good CRC. The byte count of this odd reply is not examined.
bool hourMeterReplyGood(const Station &s)
{
    const Link &l = s.link;
    if (l.replyGood())
        return true;
    // When the general reply check fails, a reply of exactly the block length is still accepted if
    // its CRC checks, it comes from the current address and its function is 3.
    return l.RxCount == reg::HourMeterReplyLength && l.rxCrcOk() && l.FrameBuffer[0] == s.selection.currentAddress()
           && l.FrameBuffer[1] == 3;
}

QString parcResetText(const QVariant &v)
{
    // A null value shows nothing.
    if (v.isNull())
        return QString();
    // A server hands back a date-time, a file the stored text.
    const QDateTime t = v.typeId() == QMetaType::QDateTime ? v.toDateTime()
                                                            : QDateTime::fromString(v.toString(), Qt::ISODate);
    // Text that does not parse as an ISO date is shown as stored.
    return t.isValid() ? regionalDateTime(t) : v.toString();
}
} // namespace

// The offsets are 0 energized count, 4 energized time, 14 stopped, 20 "Hon" count and 24 worked;
// the last time ends at byte 30.
HourMeterBlock parseHourMeterBlock(const uint8_t *d)
{
    // Offsets in the data; the reply has them 3 bytes further on.
    HourMeterBlock b;
    b.energizedCount = be32(d + 0);
    b.energized = timeAt(d + 4);
    // d[10..13] are not used
    b.stopped = timeAt(d + 14);
    b.onCount = be32(d + 20);
    b.worked = timeAt(d + 24);
    return b;
}

QString formatHourMeterTime(const HourMeterTime &t, bool hundredths)
{
    // Hundredths are truncated: 5:03:07 gives 187 s / 36 = 5, so "5,05". The largest value, 59:59,
    // gives 99. The comma is fixed and does not follow the region.
    if (hundredths)
        return QString::number(t.hours) + QLatin1Char(',') + reg::twoDigits((t.minutes * 60 + t.seconds) / 36);
    return QString::number(t.hours) + QLatin1Char(':') + reg::twoDigits(t.minutes) + QLatin1Char(':') + reg::twoDigits(t.seconds);
}

bool ReadHourMeter(Station &s)
{
    Link &l = s.link;
    DeviceState &d = s.device;
    // Error state is cleared so that it describes this exchange only.
    l.CommErrorFlags = 0;
    l.ReplyCrcFailed = false;
    const int len = l.setFrame(readRequest(s.selection.currentAddress(), reg::HourMeter, 2));
    l.RequestedRegister = reg::HourMeter;
    if (!l.openPort(kE028)) {
        // Every failure sets `HourMeterRxFailed`, so the totals update that follows adds nothing
        // stale.
        d.HourMeterRxFailed = true;
        return false;
    }
    // The unit answers 2 registers asked with its whole block: the wait ends at 35 bytes.
    if (!s.port.purge()) {
        l.reportPortError(QStringLiteral("esvaziar"));
        d.HourMeterRxFailed = true;
        return false;
    }
    l.settle(10);
    // The expected reply length of 35 bytes is passed along with the frame.
    if (!l.writeFrame(len, reg::HourMeterReplyLength)) {
        l.reportPortError(QStringLiteral("escrever na"));
        d.HourMeterRxFailed = true;
        return false;
    }
    l.awaitReply(150);
    if (!l.readWaiting()) {
        s.op.message(kE029);
        d.HourMeterRxFailed = true;
        return false;
    }
    l.settle(50);
    // Exactly four bytes are logged as no response but are not stopped here; they end in the
    // branch with no block.
    if (l.RxCount <= 4)
        l.LogNoResponse();
    if (l.RxCount < 4) {
        d.HourMeterRxFailed = true;
        l.showShortReply(QStringLiteral("Horimetro Nao Responde"));
        return false;
    }
    // A CRC failure still shows the reply below, and the function returns false.
    if (!l.rxCrcOk()) {
        l.ReplyCrcFailed = true;
        d.HourMeterRxFailed = true;
        l.LogCrcError();
    } else if (hourMeterReplyGood(s)) {
        // The data starts 3 bytes in, after the address, function and byte count.
        d.HourMeterReading = parseHourMeterBlock(l.FrameBuffer.data() + 3);
        d.HourMeterRxFailed = false;
    } else {
        // Four bytes, an exception reply or another unit's frame: no block.
        d.HourMeterRxFailed = true;
    }
    l.showShortReply(QStringLiteral("Horimetro"));
    return !d.HourMeterRxFailed;
}

bool ResetHourMeter(Station &s)
{
    Link &l = s.link;
    const int len = l.setFrame(commandFrame(s.selection.currentAddress(), reg::HourMeter));
    l.RequestedRegister = reg::HourMeter;
    if (!l.openPort(kE030))
        return false;
    const CommandAnswer answer = ExchangeUnitCommand(s, len);
    // With no answer, success is possible only for a broadcast, because units do not answer
    // address 0.
    if (answer == CommandAnswer::None)
        return s.selection.currentAddress() == 0;
    if (answer != CommandAnswer::Good)
        return false;
    s.view.setText(kLabel1, QStringLiteral("Reset Horimetro ="));
    s.view.setText(kEdit1, QStringLiteral("Tx Rx OK"));
    s.view.setText(kEdit2, QStringLiteral("Horimetros Reinicializados"));
    s.view.setText(kLabel2, QStringLiteral("Datalogger ="));
    s.view.setText(kEdit3, QStringLiteral(" "));
    return true;
}

bool btLeHorimClick(Station &s)
{
    if (!s.checkSelection(kW26))
        return false;
    // Address 0 is refused.
    if (s.selection.SelectedText == QLatin1String("0")) {
        s.op.message(kW27);
        return false;
    }
    // `HourMeterRxFailed` stays set, so the next totals update shows "falha rx" instead of adding
    // the old block.
    if (!ReadHourMeter(s)) {
        s.link.CommErrorFlags = 0;
        for (const QString &f : kTimeFields)
            s.view.setText(f, QStringLiteral("00:00:00"));
        s.view.setText(kTeData, QString());
        return false;
    }
    const bool hundredths = s.view.checked(QStringLiteral("CheckBox2"));
    const QString prefix = hundredths ? QStringLiteral("1/100 ") : QStringLiteral("H:M:S ");
    const QString names[3] = {QStringLiteral("Trabalho"), QStringLiteral("Parado"), QStringLiteral("Energizado")};
    const HourMeterBlock &r = s.device.HourMeterReading;
    const HourMeterTime *times[3] = {&r.worked, &r.stopped, &r.energized};
    for (int i = 0; i < 3; ++i) {
        s.view.setText(kTimeCaptions[i], prefix + names[i]);
        s.view.setText(kTimeFields[i], formatHourMeterTime(*times[i], hundredths));
    }
    s.view.setText(QStringLiteral("Edit9"), QString::number(r.onCount));
    s.view.setText(QStringLiteral("Edit10"), QString::number(r.energizedCount));

    // Its result is not used; it reports through its own fields.
    UpdateHourTotals(s);

    MachineTable geral(s.db);
    const auto row = geral.find(s.selection.currentAddress());
    // A missing row with a store error warns about the database, but the read itself succeeded, so
    // the function still returns true. A missing row with no error shows an empty date.
    if (!row && !geral.lastError().isEmpty()) {
        s.op.message(kW028);
        return true;
    }
    s.view.setText(kTeData, row ? parcResetText(row->ParcReset) : QString());
    return true;
}

bool CheckBox2Change(Station &s, bool checked)
{
    // The box is set before the read, so the read formats with the new state.
    s.view.setChecked(QStringLiteral("CheckBox2"), checked);
    return btLeHorimClick(s);
}

bool btRstHorimClick(Station &s)
{
    if (!s.checkSelection(kW004))
        return false;
    // A broadcast needs an extra Yes. No or Cancel on either question abandons the reset with
    // nothing sent.
    if (s.focusedOnBroadcast()
        && s.op.question(kResetAllHourMetersQuestion, Buttons::YesNoCancel, DefaultButton::Abandon) != Answer::Yes)
        return false;
    if (s.op.question(kResetHourMeterQuestion + s.selection.SelectedText + QStringLiteral(" ?"), Buttons::YesNoCancel,
                      DefaultButton::Abandon)
        != Answer::Yes)
        return false;
    const uint8_t address = s.selection.currentAddress();
    const bool all = address == 0;
    // The read result is not checked. If the read failed, `UpdateHourTotals` shows "falha rx" and
    // clears the flag.
    ReadHourMeter(s);
    UpdateHourTotals(s);
    // A unit that did not confirm may still count from its old hours: its
    // previous reading stays, so its next update neither counts them twice nor,
    // if it did reset, loses what it counted since (a smaller reading is new).
    if (!ResetHourMeter(s))
        return false;

    // After a reset of all units every unit's hour meter starts from zero.
    MaintenanceTables manut(s.db);
    // `nullopt` clears the previous readings of every unit, so each unit's next reading is added
    // whole.
    if (!manut.clearPrevious(all ? std::nullopt : std::optional<int>(address))) {
        s.op.message(kE002);
        return false;
    }
    const QDateTime now = s.clock.wallTime();
    MachineTable geral(s.db);
    bool stored = false;
    // For a broadcast the lookup uses address 0, but the date goes to every row.
    if (const auto row = geral.find(address)) {
        stored = all ? geral.setParcResetAll(now) : geral.setParcReset(address, now);
    } else if (geral.lastError().isEmpty()) {
        QStringList names;
        for (int i = 0; i < s.machines.count(); ++i)
            if (s.machines.isSelected(i))
                names << s.machines.name(i);
        // The new row gets the selected machine names, one per line.
        stored = geral.put(address, names.join(QStringLiteral("\r\n")))
                 && (all ? geral.setParcResetAll(now) : geral.setParcReset(address, now));
    }
    if (!stored) {
        s.op.message(kE003);
        return false;
    }
    s.view.setText(kTeData, regionalDateTime(now));
    return true;
}

} // namespace qm
