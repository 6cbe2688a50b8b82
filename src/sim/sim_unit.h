#pragma once
// One simulated QM-7305 unit: its registers, clock, logger and faults, answering
// RTU frames as the units do.

#include "core/link/port.h"
#include "sim/activity_script.h"

#include <QByteArray>
#include <QDateTime>
#include <QVector>
#include <cstdint>
#include <optional>
#include <vector>

namespace qm::sim {

// Named faults a unit can be given on demand.
struct Faults {
    bool silent = false;      // answers nothing
    bool badCrc = false;      // answers with a corrupt CRC
    int shortReply = -1;      // >= 0: answers only that many bytes
    int64_t extraDelayUs = 0; // answers late by this much
};

// A fault of one kind of exchange: frames of `function` whose start register
// lies in [firstRegister, lastRegister].
struct ExchangeFault {
    enum class Action {
        NotHeard,     // the frame never reaches the unit: no effect, no reply
        ReplyLost,    // the unit acts on it, but its reply is lost
        CorruptReply, // the unit acts on it and answers with a bad CRC
        Exception,    // the unit refuses it: no effect, an exception reply (code 4)
        Late,         // the unit is busy: it acts on it and answers `delayUs` late
        WrongData,    // the unit answers with other register bytes under a good CRC
    };
    uint8_t function = 3;
    int firstRegister = 0;
    int lastRegister = 0;
    Action action = Action::ReplyLost;
    int times = 1;       // frames it hits; negative: every frame
    int64_t delayUs = 0; // Late only

    static ExchangeFault sizeRead(Action a, int times = 1) { return {3, 4, 4, a, times}; }
    // Any chunk of the download, or only the one starting at `start`.
    static ExchangeFault chunk(Action a, int times = 1, int start = -1)
    {
        return {3, start < 0 ? 50 : start, start < 0 ? 0xFFFF : start, a, times};
    }
    // One chunk read (the first, or the one starting at `start`) answered late.
    static ExchangeFault lateChunk(int64_t delayUs, int start = -1)
    {
        ExchangeFault f = chunk(Action::Late, 1, start);
        f.delayUs = delayUs;
        return f;
    }
    static ExchangeFault counterRead(Action a, int times = 1) { return {3, 8, 8, a, times}; }
    static ExchangeFault acknowledgement(Action a, int times = 1) { return {0x10, 4, 4, a, times}; }
};

// Seconds of machine work per piece the counter counts.
inline constexpr int kSecondsPerPiece = 30;

// The unit's hour meter since its last reset: seconds the machine worked, stood
// still while powered, and the unit was powered; machine starts, power-ons and
// machine stops.
struct HourMeterState {
    int64_t workedS = 0;
    int64_t stoppedS = 0;
    int64_t energizedS = 0;
    uint32_t onCount = 0;
    uint32_t energizedCount = 0;
    uint32_t offCount = 0;
    bool operator==(const HourMeterState &) const = default;
};

class SimUnit {
public:
    explicit SimUnit(uint8_t address);

    uint8_t address() const { return address_; }
    void setAddress(uint8_t a) { address_ = a; }

    Faults faults;
    // A byte the unit's line driver puts on the line before each reply when it
    // switches to sending (0x00 or 0xFF on many RS-485 converters).
    std::optional<uint8_t> turnaroundByte;

    // The line settings the unit speaks; it hears only frames sent at them. A
    // configuration broadcast (register 10) changes them.
    LineSettings line;

    // The hour meter advances with the unit's activity script on the wall clock
    // (from `hourMeterDays` days before its first use), unless stopped.
    bool hourMeterRunning = true;
    int hourMeterDays = 20;
    HourMeterState hourMeterAt(const QDateTime &wall);
    void setHourMeter(const HourMeterState &h, const QDateTime &wall);
    // The hour meter's own side, kept between runs: its totals, the wall time it
    // was advanced to (invalid until first used) and the machine's state then.
    struct HourMeterRun {
        HourMeterState totals;
        QDateTime upTo;
        ActivityState machine;
    };
    HourMeterRun hourMeterRun() const { return {hourMeter_, hourMeterUpTo_, {powered_, working_}}; }
    // Holds the machine in `state` from `wall` on (nothing: the activity script
    // again): the hour meter counts that state instead of the script's, so a
    // test or a demo makes a unit work, stand or be switched off at will.
    void holdMachine(std::optional<ActivityState> state, const QDateTime &wall);
    std::optional<ActivityState> machineHeld() const { return held_; }
    void setHourMeterRun(const HourMeterRun &r);
    // Takes a line configuration byte as from a broadcast to register 10.
    void takeConfig(uint8_t config);
    // The 30 data bytes of the hour-meter read.
    QByteArray hourMeterBlock(const QDateTime &wall);

    // The unit's clock runs beside the bus's wall clock with its own offset.
    QDateTime clockAt(const QDateTime &wall) const { return wall.addSecs(clockOffsetSecs_); }
    void setClock(const QDateTime &unitTime, const QDateTime &wall) { clockOffsetSecs_ = wall.secsTo(unitTime); }
    int64_t clockOffsetSecs() const { return clockOffsetSecs_; }
    void setClockOffsetSecs(int64_t s) { clockOffsetSecs_ = s; }

    uint16_t reg(int index) const { return index >= 0 && index < regs_.size() ? regs_[index] : 0; }
    void setReg(int index, uint16_t v)
    {
        if (index >= 0 && index < regs_.size())
            regs_[index] = v;
    }
    uint32_t pieceCount() const;
    void setPieceCount(uint32_t v);

    QByteArray logger;
    // Fills the logger with the records of `days` days of machine activity up to
    // the unit's present time (by its own clock), at most the logger's capacity.
    void fillLogger(const QDateTime &wall, int days, uint32_t seed);
    // The machine activity the logger has been told of: up to this time of the
    // unit's clock (invalid before any), and the state it left the machine in.
    QDateTime activityAt;
    ActivityState activity;
    // The machine went on working from `fromWall` to `toWall` (the program was
    // closed): its new events, by the unit's clock and never before `activityAt`,
    // are appended to the logger up to its capacity (a full logger takes no more:
    // the oldest records stay), counted by the hour meter and the piece counter,
    // and seen by the watchdogs. A span that runs backwards, or lies outside the
    // logger's years, brings nothing.
    void catchUp(const QDateTime &fromWall, const QDateTime &toWall);

    std::vector<ExchangeFault> exchangeFaults;

    // The watchdogs: since when each input has had no signal, by the unit's clock
    // (unset: signals are coming). `fillLogger` sets both from the activity script.
    std::optional<QDateTime> hourMeterQuietSince;
    std::optional<QDateTime> counterQuietSince;
    // A fault state forced on demand, whatever the inputs do.
    std::optional<uint16_t> forcedFaultState;
    // Register 18: 1 the counter input, 2 the hour-meter input quiet for longer
    // than its watchdog time (registers 17 and 16, seconds; 0 switches it off),
    // added to whatever was stored in the register with setReg.
    uint16_t faultState(const QDateTime &wall) const;

    // Handles a received frame; returns the reply, or nothing when the unit stays
    // silent (not addressed, broadcast, bad CRC, or a fault).
    std::optional<QByteArray> handle(const QByteArray &frame, const QDateTime &wall);
    // Extra delay of the reply last returned by handle, from the fault settings.
    int64_t replyDelayUs() const { return faults.extraDelayUs + lateUs_; }

    int framesHandled() const { return framesHandled_; }
    // When the unit's last reply has gone out on the line (kept by the network).
    int64_t sendingUntilUs = 0;

private:
    QByteArray answer(const QByteArray &frame, const QDateTime &wall);
    QByteArray exception(uint8_t function, uint8_t code) const;
    const ExchangeFault *takeFault(const QByteArray &frame);
    uint16_t readRegister(int index, const QDateTime &wall) const;
    void writeRegisters(int start, const QByteArray &data, const QDateTime &wall);
    void command(int reg, const QDateTime &wall);
    void advanceHourMeter(const QDateTime &wall);
    // Counts the hour meter's time from hourMeterUpTo_ to `until`, in the present state.
    void countHourMeter(const QDateTime &until);
    void takeHourMeterEvent(EventKind kind);
    void setQuietInputs(const std::vector<ActivityEvent> &script);
    void appendToLogger(std::vector<ActivityEvent> events);

    uint8_t address_;
    QVector<uint16_t> regs_;
    int64_t clockOffsetSecs_ = 0;
    int framesHandled_ = 0;
    int64_t lateUs_ = 0; // the Late fault of the frame handled last
    HourMeterState hourMeter_;
    QDateTime hourMeterUpTo_; // invalid until first used
    bool powered_ = false;    // the activity's state at hourMeterUpTo_
    bool working_ = false;
    std::optional<ActivityState> held_;
};

} // namespace qm::sim
