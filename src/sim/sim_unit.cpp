/*
 * Simulates one Modbus RTU unit, which answers frames addressed to it and acts on broadcasts
 * without replying. handle checks CRC and address, applies any matching exchange fault, and lets
 * answer build the reply from readRegister, writeRegisters and command. The unit keeps registers,
 * a clock offset from the wall time, an event logger and an hour meter. The hour meter is counted
 * up lazily to each wall time by replaying a per-day activity script. fillLogger and catchUp
 * generate activity scripts that feed the logger, piece counter, hour meter and watchdog quiet
 * times; catchUp covers the time a program was closed.
 */
#include "sim/sim_unit.h"

#include "core/device/registers.h"
#include "core/link/modbus_codec.h"
#include "sim/activity_script.h"

namespace qm::sim {

namespace {
// The registers from reg::LoggerData up form the window through which logger bytes are read. Reads
// and writes beyond the array end get exception 2.
constexpr int kRegisterCount = reg::LoggerData + 4200;
// High nibble is tens: 0x59 gives 59. Nibbles above 9 are not checked here; the caller relies on
// the QDate and QTime validity check.
int fromBcd(uint8_t b)
{
    return (b >> 4) * 10 + (b & 0x0F);
}
// Midnight of `d` in the time zone of `like`.
QDateTime midnight(const QDateTime &like, QDate d)
{
    // The copy keeps like's time spec, and setting the date and then 00:00 gives the start of that
    // day.
    QDateTime t = like;
    t.setDate(d);
    t.setTime(QTime(0, 0));
    return t;
}
uint8_t u8(const QByteArray &b, int i)
{
    return uint8_t(b[i]);
}
} // namespace

// Every register starts at zero, which is why a saved state stores only the nonzero ones.
SimUnit::SimUnit(uint8_t address) : address_(address), regs_(kRegisterCount, 0) {}

uint32_t SimUnit::pieceCount() const
{
    // High word first: PieceCounter 0x0001 and PieceCounter+1 0x0002 give 65538.
    return (uint32_t(reg(reg::PieceCounter)) << 16) | reg(reg::PieceCounter + 1);
}

void SimUnit::setPieceCount(uint32_t v)
{
    setReg(reg::PieceCounter, uint16_t(v >> 16));
    setReg(reg::PieceCounter + 1, uint16_t(v & 0xFFFF));
}

// Exception reply: the function with its high bit set and one code byte. For example, function 3
// with code 2 gives address, 0x83, 0x02, CRC.
QByteArray SimUnit::exception(uint8_t function, uint8_t code) const
{
    QByteArray r;
    r.append(char(address_)).append(char(function | 0x80)).append(char(code));
    appendCrc(r);
    return r;
}

// Clock, logger size, fault state and the logger window are computed at read time; every other
// index returns the stored value.
uint16_t SimUnit::readRegister(int index, const QDateTime &wall) const
{
    if (index >= reg::Clock && index < reg::Clock + reg::ClockCount) {
        // The clock reads back in plain binary, one field a byte.
        const QDateTime t = clockAt(wall);
        // Qt numbers Monday 1 to Sunday 7; the modulo turns this into Sunday 1 to Saturday 7, so
        // Monday becomes 2.
        const int weekday = t.date().dayOfWeek() % 7 + 1;
        const uint8_t bytes[8] = {uint8_t(t.time().second()),      uint8_t(t.time().minute()),
                                  uint8_t(t.time().hour()),        uint8_t(t.date().day()),
                                  uint8_t(t.date().month()),       uint8_t(weekday),
                                  uint8_t(t.date().year() - 2000), 0};
        // Two clock bytes per register, the first one high; register Clock+1, for example, holds
        // hour and day.
        const int k = (index - reg::Clock) * 2;
        return uint16_t(bytes[k] << 8 | bytes[k + 1]);
    }
    if (index == reg::LoggerSize)
        return uint16_t(logger.size());
    if (index == reg::FaultState)
        return faultState(wall);
    if (index >= reg::LoggerData) {
        // Two logger bytes per register, counted from reg::LoggerData; bytes past the end read 0.
        // With a 3-byte logger, LoggerData+1 reads the third byte, then 0.
        const int k = (index - reg::LoggerData) * 2;
        const uint8_t hi = k < logger.size() ? uint8_t(logger[k]) : 0;
        const uint8_t lo = k + 1 < logger.size() ? uint8_t(logger[k + 1]) : 0;
        return uint16_t(hi << 8 | lo);
    }
    return reg(index);
}

// The words are stored as sent, and an odd last byte is ignored. Then, if the write touched the
// clock, the clock is read back from the registers as BCD.
void SimUnit::writeRegisters(int start, const QByteArray &data, const QDateTime &wall)
{
    for (int i = 0; i + 1 < data.size(); i += 2)
        setReg(start + i / 2, uint16_t(u8(data, i) << 8 | u8(data, i + 1)));
    // Any overlap with the clock range triggers this, even a partial write, using whatever the
    // other clock registers hold.
    if (start <= reg::Clock + reg::ClockCount - 1 && start + data.size() / 2 > reg::Clock) {
        // The clock is set in BCD: seconds, minutes, hours, day, month, weekday, year.
        auto byte = [&](int k) { return uint8_t(reg(reg::Clock + k / 2) >> (k % 2 ? 0 : 8)); };
        // Bytes 3, 4 and 6 are day, month and the year after 2000, and the weekday in byte 5 is
        // not used. An invalid date or time leaves the clock unchanged.
        const QDate d(2000 + fromBcd(byte(6)), fromBcd(byte(4)), fromBcd(byte(3)));
        const QTime t(fromBcd(byte(2)), fromBcd(byte(1)), fromBcd(byte(0)));
        if (d.isValid() && t.isValid())
            setClock(QDateTime(d, t), wall);
    }
}

// A command to LoggerSize or LoggerClear empties the logger. A command to HourMeter first counts
// up to wall and then zeroes the totals, so counting restarts from this moment.
void SimUnit::command(int r, const QDateTime &wall)
{
    if (r == reg::LoggerSize || r == reg::LoggerClear)
        logger.clear();
    if (r == reg::HourMeter) {
        advanceHourMeter(wall);
        hourMeter_ = {};
    }
}

void SimUnit::takeConfig(uint8_t config)
{
    static const struct {
        Parity parity;
        int stopBits;
    } formats[4] = {{Parity::None, 2}, {Parity::None, 1}, {Parity::Even, 1}, {Parity::Odd, 1}};
    // Bit 0 selects the baud rate, and bits 4 and 5 pick parity and stop bits from the table. For
    // example, 0x21 gives 19200, even parity and 1 stop bit; data bits are always 8.
    line.baudRate = (config & 1) ? 19200 : 9600;
    line.parity = formats[(config >> 4) & 3].parity;
    line.stopBits = formats[(config >> 4) & 3].stopBits;
    line.dataBits = 8;
}

void SimUnit::countHourMeter(const QDateTime &until)
{
    // Seconds from hourMeterUpTo_ to until are counted as energized while running and powered, and
    // then as worked or stopped according to working_. An until at or before the counting point
    // changes nothing. For example, 90 s powered and working adds 90 to both energizedS and
    // workedS.
    const int64_t s = hourMeterUpTo_.secsTo(until);
    if (s <= 0)
        return;
    if (hourMeterRunning && powered_)
        hourMeter_.energizedS += s;
    if (hourMeterRunning && powered_ && working_)
        hourMeter_.workedS += s;
    else if (hourMeterRunning && powered_)
        hourMeter_.stoppedS += s;
    hourMeterUpTo_ = until;
}

void SimUnit::takeHourMeterEvent(EventKind kind)
{
    // Starts, stops and power-ons are counted only while the meter runs. A power loss also stops
    // the machine but counts nothing.
    switch (kind) {
    case EventKind::Hon:
        working_ = true;
        if (hourMeterRunning)
            ++hourMeter_.onCount;
        break;
    case EventKind::Hoff:
        working_ = false;
        if (hourMeterRunning)
            ++hourMeter_.offCount;
        break;
    case EventKind::HLinOn:
        powered_ = true;
        if (hourMeterRunning)
            ++hourMeter_.energizedCount;
        break;
    case EventKind::HLinOff:
        powered_ = false;
        working_ = false;
        break;
    }
}

void SimUnit::advanceHourMeter(const QDateTime &wall)
{
    // With no counting point yet, counting starts at midnight hourMeterDays days before wall, with
    // the machine off.
    if (!hourMeterUpTo_.isValid()) {
        // Every day of the script begins with the unit switched off.
        hourMeterUpTo_ = midnight(wall, wall.date().addDays(-hourMeterDays));
        powered_ = working_ = false;
    }
    if (wall <= hourMeterUpTo_)
        return;
    // While the meter is stopped, the elapsed time is skipped rather than counted.
    if (!hourMeterRunning) {
        hourMeterUpTo_ = wall;
        return;
    }
    // A held machine keeps its set state: time is counted with no script events.
    if (held_) {
        countHourMeter(wall);
        return;
    }
    const QDateTime from = hourMeterUpTo_;
    // Each day's script starts at its own midnight. Events at or before the previous counting
    // point are skipped, and the first event after wall ends that day.
    for (QDate d = from.date(); d <= wall.date(); d = d.addDays(1)) {
        const QDateTime dayStart = midnight(wall, d);
        // The seed mixes the unit address with the day's Julian day number.
        for (const ActivityEvent &e : makeActivityScript(dayStart, 1, address_ * 7919u + uint32_t(d.toJulianDay()))) {
            if (e.at <= from)
                continue;
            if (e.at > wall)
                break;
            countHourMeter(e.at);
            takeHourMeterEvent(e.kind);
        }
    }
    // The span after the last event is counted in the state that event left.
    countHourMeter(wall);
}

void SimUnit::holdMachine(std::optional<ActivityState> state, const QDateTime &wall)
{
    // Counts up to wall under the old state before the hold changes; nullopt releases the hold.
    advanceHourMeter(wall);
    held_ = state;
    if (!state)
        return;
    // Power-on and start counts are added only on a change into that state, whether or not
    // hourMeterRunning is set.
    if (state->powered && !powered_)
        ++hourMeter_.energizedCount;
    if (state->powered && state->working && !working_)
        ++hourMeter_.onCount;
    powered_ = state->powered;
    working_ = state->powered && state->working;
}

void SimUnit::setHourMeterRun(const HourMeterRun &r)
{
    hourMeter_ = r.totals;
    hourMeterUpTo_ = r.upTo;
    powered_ = r.machine.powered;
    // working is never restored as true without power.
    working_ = r.machine.powered && r.machine.working;
}

HourMeterState SimUnit::hourMeterAt(const QDateTime &wall)
{
    advanceHourMeter(wall);
    return hourMeter_;
}

void SimUnit::setHourMeter(const HourMeterState &h, const QDateTime &wall)
{
    // Counting up to wall comes first, so the new totals count forward from wall.
    advanceHourMeter(wall);
    hourMeter_ = h;
}

QByteArray SimUnit::hourMeterBlock(const QDateTime &wall)
{
    const HourMeterState h = hourMeterAt(wall);
    QByteArray b;
    // Three pairs in big-endian order: a 4-byte count, then hours as 4 bytes and minutes and
    // seconds as one byte each, so 9 bytes per pair. For example, 3725 s gives hours 1, minutes 2
    // and seconds 5.
    auto u32 = [&](uint32_t v) { b.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v)); };
    auto time = [&](int64_t s) {
        u32(uint32_t(s / 3600));
        b.append(char(s % 3600 / 60)).append(char(s % 60));
    };
    u32(h.energizedCount);
    time(h.energizedS);
    u32(h.offCount); // a field the master does not use
    time(h.stoppedS);
    u32(h.onCount);
    time(h.workedS);
    return b;
}

uint16_t SimUnit::faultState(const QDateTime &wall) const
{
    // A forced value replaces the computed one outright.
    if (forcedFaultState)
        return *forcedFaultState;
    const QDateTime now = clockAt(wall);
    // An input is flagged once it has been quiet, on the unit's clock, for longer than its
    // watchdog register, and a watchdog of 0 disables it. For example, limit 600 with the input
    // quiet for 601 s sets the bit: bit 0 for the counter, bit 1 for the hour meter.
    auto quiet = [&](const std::optional<QDateTime> &since, int watchdogReg) {
        const uint16_t limit = reg(watchdogReg);
        return limit != 0 && since && since->secsTo(now) > limit;
    };
    // A value stored in the register itself (setReg) stands as set, with what the watchdogs add.
    return uint16_t(reg(reg::FaultState) | (quiet(counterQuietSince, reg::WatchdogCounter) ? 1 : 0)
                    | (quiet(hourMeterQuietSince, reg::WatchdogHourMeter) ? 2 : 0));
}

void SimUnit::setQuietInputs(const std::vector<ActivityEvent> &script)
{
    // Both inputs see signals while the machine works (the hour meter runs,
    // pieces come); from its last stop on they are quiet.
    hourMeterQuietSince.reset();
    bool working = false;
    // Walks back to the last Hon or Hoff: a final Hon leaves the input live, and a final Hoff
    // marks it quiet from that time.
    for (auto it = script.rbegin(); it != script.rend() && !working && !hourMeterQuietSince; ++it) {
        if (it->kind == EventKind::Hon)
            working = true;
        else if (it->kind == EventKind::Hoff)
            hourMeterQuietSince = it->at;
    }
    // No machine event at all: quiet from the start of the script.
    if (!working && !hourMeterQuietSince && !script.empty())
        hourMeterQuietSince = script.front().at;
    counterQuietSince = hourMeterQuietSince;
}

void SimUnit::appendToLogger(std::vector<ActivityEvent> events)
{
    // room can reach 0, in which case no events fit and nothing is appended.
    const qsizetype room = reg::LoggerCapacity - logger.size();
    QByteArray bytes = encodeLoggerRecords(events);
    if (bytes.size() > room) {
        // A full logger takes no more records: keep the most events that fit whole.
        size_t fits = 0, over = events.size();
        // Binary search for the longest prefix whose encoding fits, keeping fits known to fit and
        // over known not to. For example, 10 events with room for 6 tries 5, 7 and 6 and keeps 6.
        while (over - fits > 1) {
            const size_t mid = (fits + over) / 2;
            const std::vector<ActivityEvent> head(events.begin(), events.begin() + long(mid));
            (encodeLoggerRecords(head).size() <= room ? fits : over) = mid;
        }
        events.resize(fits);
        bytes = encodeLoggerRecords(events);
    }
    // Each block starts with a fully stamped record, so it follows any record
    // before it, and a logger emptied in between starts with a date.
    logger += bytes;
}

void SimUnit::fillLogger(const QDateTime &wall, int days, uint32_t seed)
{
    // The script spans days before now up to now on the unit's clock; later events are dropped,
    // and the logger, activity state and quiet times are all set from it.
    const QDateTime now = clockAt(wall);
    std::vector<ActivityEvent> script = makeActivityScript(now.addDays(-days), days + 1, seed);
    while (!script.empty() && script.back().at > now)
        script.pop_back();
    setQuietInputs(script);
    activityAt = now;
    activity = stateAfter({}, script);
    logger.clear();
    appendToLogger(std::move(script));
}

void SimUnit::catchUp(const QDateTime &fromWall, const QDateTime &toWall)
{
    // Nothing happens for an invalid or empty span.
    if (!fromWall.isValid() || !toWall.isValid() || toWall <= fromWall)
        return;
    // Up to the start of the span the hour meter goes its own way, as while the program ran.
    advanceHourMeter(fromWall);

    QDateTime from = clockAt(fromWall);
    // Starting at activityAt when that is later avoids generating again the activity already
    // logged.
    if (activityAt.isValid() && activityAt > from)
        from = activityAt;
    from = from.addMSecs(-from.time().msec()); // the logger keeps whole seconds
    QDateTime end = clockAt(toWall);
    // The logger's records hold the years 2000 to 2031.
    const QDateTime lastLoggable = midnight(end, QDate(2031, 12, 31)).addSecs(86399);
    // For example, a unit clock reading 2033 is cut back to 23:59:59 on 31 December 2031.
    end = std::min(end, lastLoggable);
    std::vector<ActivityEvent> script;
    // No script is made when the capped span is empty or starts before 2000; the hour meter still
    // counts to toWall in the current state.
    if (from < end && from.date().year() >= 2000) {
        // The script continues from the current activity state; its seed mixes the address with
        // the start time.
        script = makeActivityScript(from, int(from.daysTo(end)) + 1,
                                    uint32_t(address_) * 2654435761u ^ uint32_t(from.toSecsSinceEpoch()), activity);
        while (!script.empty() && script.back().at > end)
            script.pop_back();
        activityAt = end;
    }

    // The hour meter and the counter follow the same activity, on the wall clock.
    powered_ = activity.powered;
    working_ = activity.powered && activity.working;
    int64_t workedS = 0;
    // Worked seconds are taken before countHourMeter moves hourMeterUpTo_, and need a valid
    // counting point but not hourMeterRunning, so pieces follow the machine even while the meter
    // is stopped.
    auto count = [&](const QDateTime &until) {
        if (powered_ && working_ && hourMeterUpTo_.isValid())
            workedS += std::max<int64_t>(0, hourMeterUpTo_.secsTo(until));
        countHourMeter(until);
    };
    for (const ActivityEvent &e : script) {
        // Script times are on the unit's clock; subtracting the offset brings them to the wall
        // clock the hour meter counts in.
        count(e.at.addSecs(-clockOffsetSecs_));
        takeHourMeterEvent(e.kind);
    }
    count(toWall);
    // For example, 3600 worked seconds add 3600 / kSecondsPerPiece pieces, and the remainder is
    // dropped.
    setPieceCount(pieceCount() + uint32_t(workedS / kSecondsPerPiece));

    // The watchdogs see the inputs go quiet at each stop and come alive at each start.
    for (const ActivityEvent &e : script) {
        if (e.kind == EventKind::Hon)
            hourMeterQuietSince.reset();
        else if ((e.kind == EventKind::Hoff || e.kind == EventKind::HLinOff) && !hourMeterQuietSince)
            hourMeterQuietSince = e.at;
    }
    // Without events the counter keeps its earlier quiet time.
    if (!script.empty())
        counterQuietSince = hourMeterQuietSince;

    activity = stateAfter(activity, script);
    appendToLogger(std::move(script));
}

const ExchangeFault *SimUnit::takeFault(const QByteArray &frame)
{
    // The start register is taken from bytes 2 and 3 whatever the function.
    if (frame.size() < 4)
        return nullptr;
    const uint8_t function = u8(frame, 1);
    const int start = u8(frame, 2) << 8 | u8(frame, 3);
    // The first fault in list order wins. A negative times never runs out, and a positive one
    // counts down to 0, which disables that fault.
    for (ExchangeFault &f : exchangeFaults) {
        if (f.times == 0 || f.function != function || start < f.firstRegister || start > f.lastRegister)
            continue;
        if (f.times > 0)
            --f.times;
        return &f;
    }
    return nullptr;
}

std::optional<QByteArray> SimUnit::handle(const QByteArray &frame, const QDateTime &wall)
{
    // Reset on every call, so only a Late fault sets a delay for this reply.
    lateUs_ = 0;
    // The CRC of an intact frame taken over its own CRC bytes is 0.
    if (frame.size() < 4 || ModbusCrc16(frame) != 0)
        return std::nullopt;
    const uint8_t to = u8(frame, 0);
    // Address 0 is a broadcast: acted on, never answered.
    if (to != address_ && to != 0)
        return std::nullopt;
    // Faults apply only to frames addressed to this unit.
    const ExchangeFault *fault = to == address_ ? takeFault(frame) : nullptr;
    using Action = ExchangeFault::Action;
    if (fault && fault->action == Action::NotHeard)
        return std::nullopt;
    // Counts every frame acted on, broadcasts and refusals included, but not frames dropped as not
    // heard.
    ++framesHandled_;
    // A unit that refuses a request (an exception reply) does not act on it.
    const bool refused = fault && fault->action == Action::Exception;
    // Exception code 4 is the refusal.
    QByteArray reply = refused ? exception(u8(frame, 1), 4) : answer(frame, wall);
    if (to == 0 || reply.isEmpty() || faults.silent)
        return std::nullopt;
    if (fault && fault->action == Action::ReplyLost)
        return std::nullopt;
    if (fault && fault->action == Action::Late)
        lateUs_ = fault->delayUs;
    // Every byte after the first three is XORed with 0x55 and the CRC is recomputed, so the reply
    // passes the check but carries wrong values. Replies of 5 bytes or fewer are left alone.
    if (fault && fault->action == Action::WrongData && reply.size() > 5) {
        reply.chop(2);
        for (qsizetype i = 3; i < reply.size(); ++i)
            reply[i] = char(u8(reply, int(i)) ^ 0x55);
        appendCrc(reply);
    }
    // Only the last CRC byte is altered.
    if (faults.badCrc || (fault && fault->action == Action::CorruptReply))
        reply[reply.size() - 1] = char(u8(reply, int(reply.size()) - 1) ^ 0x5A);
    // A negative shortReply leaves the reply whole.
    if (faults.shortReply >= 0)
        reply.truncate(faults.shortReply);
    return reply;
}

// Only functions 3 and 0x10 are served; any other gets exception 1. An empty result means a
// malformed frame that gets no reply.
QByteArray SimUnit::answer(const QByteArray &frame, const QDateTime &wall)
{
    const uint8_t function = u8(frame, 1);
    const int len = int(frame.size());
    if (function == 3) {
        // A read request is address, function, start, count and CRC, 8 bytes in all.
        if (len != 8)
            return {};
        const int start = u8(frame, 2) << 8 | u8(frame, 3);
        const int count = u8(frame, 4) << 8 | u8(frame, 5);
        if (start == reg::HourMeter) {
            // The whole hour-meter block, whatever count was asked.
            QByteArray r;
            r.append(char(address_)).append(char(3)).append(char(reg::HourMeterBlockBytes));
            r += hourMeterBlock(wall);
            appendCrc(r);
            return r;
        }
        // A count outside 1 to reg::MaxReadCount gets exception 3, and a read past the register
        // array gets exception 2.
        if (count < 1 || count > reg::MaxReadCount)
            return exception(function, 3);
        if (start + count > regs_.size())
            return exception(function, 2);
        QByteArray r;
        r.append(char(address_)).append(char(3)).append(char(count * 2));
        for (int i = 0; i < count; ++i) {
            const uint16_t v = readRegister(start + i, wall);
            r.append(char(v >> 8)).append(char(v & 0xFF));
        }
        appendCrc(r);
        return r;
    }
    if (function == 0x10) {
        if (len < 9)
            return {};
        const int start = u8(frame, 2) << 8 | u8(frame, 3);
        const int count = u8(frame, 4) << 8 | u8(frame, 5);
        const int byteCount = u8(frame, 6);
        // Every accepted write is answered with address, function, start and count from the
        // request plus a new CRC.
        QByteArray echo = frame.left(6);
        appendCrc(echo);
        // The units' commands: one register announced, byte count 2, no data.
        if (len == 9 && count == 1 && byteCount == 2) {
            command(start, wall);
            return echo;
        }
        // The address frame: one register announced, byte count 0, two data bytes.
        if (start == reg::SlaveAddress && len == 11 && count == 1 && byteCount == 0) {
            const uint8_t a = u8(frame, 8);
            // Other values are acknowledged but leave the address unchanged; the echo carries the
            // address the request was sent to.
            if (a >= 1 && a <= 247)
                address_ = a;
            return echo;
        }
        // The frame must hold exactly the announced data bytes plus 9 bytes of header, byte count
        // and CRC.
        if (len != 9 + byteCount)
            return {};
        // Up to 123 registers per write at two bytes each; count 2, for example, needs byte count
        // 4.
        if (count < 1 || count > 123 || byteCount != 2 * count)
            return exception(function, 3);
        if (start + count > regs_.size())
            return exception(function, 2);
        writeRegisters(start, frame.mid(7, byteCount), wall);
        // A write that covers LineConfig applies its low byte to the line settings.
        if (start <= reg::LineConfig && start + count > reg::LineConfig)
            takeConfig(uint8_t(reg(reg::LineConfig) & 0xFF));
        return echo;
    }
    return exception(function, 1);
}

} // namespace qm::sim
