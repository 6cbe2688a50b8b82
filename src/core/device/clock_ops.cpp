/*
 * Builds and decodes the units' clock frames and runs the clock exchanges over the station's link.
 * The quiet ReadUnitClock and SetUnitClock serve scheduled work. The button handlers report
 * through the status lines and message boxes.
 */
#include "core/device/clock_ops.h"

#include "core/device/registers.h"
#include "core/link/modbus_codec.h"
#include "core/station.h"

namespace qm {

// Qt counts Monday 1 to Sunday 7, and the modulo moves Sunday to 1: Sunday gives 7 % 7 + 1 = 1,
// Saturday gives 6 % 7 + 1 = 7.
int unitWeekday(const QDate &d) { return d.dayOfWeek() % 7 + 1; }

QString weekdayName(int w)
{
    static const char *const names[] = {"domingo", "segunda", "terca", "quarta", "quinta", "sexta", "sabado"};
    // Numbers outside 1 to 7 give an empty name rather than an out-of-range index.
    return w >= 1 && w <= 7 ? QString::fromLatin1(names[w - 1]) : QString();
}

QByteArray clockSetFrame(uint8_t address, const QDateTime &t)
{
    const QDate d = t.date();
    const QTime h = t.time();
    QByteArray data;
    // The eight data bytes, each in BCD, are second, minute, hour, day, month, weekday, two-digit
    // year, and a zero pad, written from register 0.
    data.append(char(ToBcd(uint8_t(h.second())))).append(char(ToBcd(uint8_t(h.minute()))));
    data.append(char(ToBcd(uint8_t(h.hour())))).append(char(ToBcd(uint8_t(d.day()))));
    data.append(char(ToBcd(uint8_t(d.month())))).append(char(ToBcd(uint8_t(unitWeekday(d)))));
    data.append(char(ToBcd(uint8_t(d.year() - 2000)))).append(char(0));
    return writeRequest(address, 0, data);
}

namespace {
} // namespace

QString unitClockText(const QByteArray &r)
{
    if (r.size() < 8)
        return QString();
    // Reply offsets are shifted by three, so f(3) is r[0], the seconds byte, and f(9) is r[6], the
    // year.
    auto f = [&](int i) { return uint8_t(r[i - 3]); }; // offsets of the reply frame
    // The weekday byte goes to weekdayName unconverted; BCD of 1 to 7 equals its binary value.
    return reg::twoDigits(f(5)) + QLatin1Char(':') + reg::twoDigits(f(4)) + QLatin1Char(':') + reg::twoDigits(f(3))
           + QStringLiteral("   ") + reg::twoDigits(f(6)) + QLatin1Char('/') + reg::twoDigits(f(7)) + QStringLiteral("/20")
           + reg::twoDigits(f(9)) + QLatin1Char(' ') + weekdayName(f(8));
}

std::optional<QDateTime> unitClockTime(const QByteArray &r)
{
    if (r.size() < 8)
        return std::nullopt;
    auto b = [&](int i) { return int(uint8_t(r[i])); };
    // b(5), the weekday, is not used; the date comes from day, month and year bytes, with year
    // 2000 + b(6).
    const QDate d(2000 + b(6), b(4), b(3));
    const QTime t(b(2), b(1), b(0));
    if (!d.isValid() || !t.isValid())
        return std::nullopt;
    // The result is stamped as UTC whatever zone the unit keeps.
    return QDateTime(d, t, Qt::UTC);
}

std::optional<QDateTime> ReadUnitClock(Station &s, const QString &portFailure)
{
    Link &l = s.link;
    // RequestedRegister is set after building the frame; the reply check compares against it.
    const int len = l.setFrame(readRequest(s.selection.currentAddress(), reg::Clock, reg::ClockCount));
    l.RequestedRegister = reg::Clock;
    if (!l.openPort(portFailure) || !l.transmit(len, 0, 10, portFailure))
        return std::nullopt;
    l.awaitReply(100);
    // A failure to read and a bad reply both yield nothing, and the caller tells them apart
    // through the link's port state.
    if (!l.readWaiting() || !l.replyGood())
        return std::nullopt;
    return unitClockTime(l.reply().data);
}

bool SetUnitClock(Station &s, const QString &portFailure)
{
    Link &l = s.link;
    // The frame is built from the station clock's wall time, so under a VirtualClock the unit
    // receives the virtual moment.
    const int len = l.setFrame(clockSetFrame(s.selection.currentAddress(), s.clock.wallTime()));
    l.RequestedRegister = reg::Clock;
    if (!l.openPort(portFailure) || !l.transmit(len, 0, 100, portFailure))
        return false;
    l.awaitReply(60);
    return l.readWaiting() && l.replyGood();
}

bool Button1Click(Station &s)
{
    Link &l = s.link;
    if (!s.checkSelection(kW001))
        return false;
    const QDateTime now = s.clock.wallTime();
    const uint8_t address = s.selection.currentAddress();
    const int len = l.setFrame(clockSetFrame(address, now));
    l.RequestedRegister = 0;

    if (!l.openPort() || !l.transmit(len, 0, 100))
        return false;

    // The status fields show the frame's CRC, then the eight clock bytes starting at offset 7 and
    // the two bytes from offset 15.
    s.view.setText(kEdit1, hex4(l.frameCrc(len)));
    s.view.setText(kEdit2, hexBytes(l.FrameBuffer.data() + 7, 8) + QLatin1Char(' ')
                                                + hexBytes(l.FrameBuffer.data() + 15, 2, QString()));
    s.view.setText(kLabel2, QStringLiteral("Dados Enviados"));
    l.awaitReply(60);

    // Address 0 is the broadcast: no unit answers it, so success is declared after the wait,
    // without reading.
    if (address == 0) {
        s.op.message(kW002);
        return true;
    }
    if (!l.readWaiting()) {
        l.reportPortError(QStringLiteral("ler"));
        return false;
    }
    // A settle follows a successful read before the reply is checked.
    l.settle(50);
    // Only the unit's echo of the write says it took the time; an exception
    // reply is a refusal.
    if (l.replyGood()) {
        s.op.message(kClockOk);
        return true;
    }
    s.op.message(kE001);
    s.view.setText(kLabel1, QStringLiteral("Bytes Recebidos"));
    // On refusal the number of bytes received is shown, to help tell a short reply from an
    // exception.
    s.view.setText(kEdit1, QString::number(l.RxCount));
    return false;
}

bool Button10Click(Station &s)
{
    Link &l = s.link;
    if (!s.checkSelection(kW008Clock, kW009Clock))
        return false;
    // The request reads four registers from register 0, the eight clock bytes that unitClockText
    // expects.
    const int len = l.setFrame(readRequest(s.selection.currentAddress(), 0, 4));
    l.RequestedRegister = 0;

    // The port is closed and reopened for this test, so a port lost since the last exchange is
    // found again or reported with E004.
    s.port.close();
    if (!s.port.open()) {
        s.op.message(openFailureMessage(s.port, kE004));
        return false;
    }
    l.portOpened();
    if (!l.transmit(len, 0, 10, kE005))
        return false;
    l.awaitReply(100);
    if (!l.readWaiting()) {
        l.reportPortError(QStringLiteral("ler"));
        return false;
    }
    // Fewer than four bytes is reported as no answer before the reply's own checks run.
    if (l.RxCount < 4) {
        l.showShortReply(QStringLiteral("Nao Responde"));
        return false;
    }
    // Only the unit's own clock, four registers of it.
    if (!l.replyGood())
        return false;

    s.view.setText(kEdit1, QStringLiteral("Teste Relogio OK"));
    s.view.setText(kLabel1, QStringLiteral("Servo Respondeu:"));
    s.view.setText(kEdit2, unitClockText(l.reply().data));
    s.view.setText(kLabel2, QStringLiteral("Relogio do Servo"));
    s.view.setText(kEdit3, QString::number(l.RxCount) + QStringLiteral("  bytes"));
    s.view.setText(kLabel3, QStringLiteral("Quantidade de Bytes"));
    return true;
}

} // namespace qm
