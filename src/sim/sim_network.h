#pragma once
// A simulated RS-485 line with units on it. Frames end after 3.5 characters of
// silence; the addressed unit answers after a small turnaround, and each reply
// byte arrives by the line time of the baud rate and character format.

#include "core/link/port.h"
#include "sim/sim_unit.h"

#include <QByteArray>
#include <QDateTime>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <vector>

namespace qm::sim {

class SimNetwork {
public:
    // Units at addresses 1 to `units`.
    explicit SimNetwork(int units = 0);

    SimUnit &addUnit(uint8_t address);
    // Takes the units off the line from the `keep`-th on (all of them by default).
    void removeUnits(size_t keep = 0);
    SimUnit *unit(uint8_t address);
    const std::vector<std::unique_ptr<SimUnit>> &units() const { return units_; }

    // The line settings units added from now on speak (each unit keeps its own,
    // SimUnit::line); a master on other settings is not understood.
    LineSettings unitLine;
    int64_t turnaroundUs = 1000;
    // A unit that hears a request while a reply of its own is still to go out
    // (it answered late) takes the request up only when that reply is sent, and
    // answers this long after it.
    int64_t busyTurnaroundUs = 100000;
    // The master's converter puts this byte on the line before every reply, as it
    // switches to listening (0x00 or 0xFF on many RS-485 converters).
    std::optional<uint8_t> turnaroundByte;
    // Noise on the line: before a reply, with this chance in percent, a burst of
    // 1 to `noiseBurstMax` random bytes, a frame gap ahead of the reply.
    int noisePercent = 0;
    int noiseBurstMax = 8;
    std::mt19937 noise{7305};
    // The wall time the units' clocks run beside.
    std::function<QDateTime()> wallClock = [] { return QDateTime::currentDateTime(); };

    // The master puts `bytes` on the line from time `tUs`, back to back.
    void transmit(const QByteArray &bytes, int64_t tUs, const LineSettings &masterLine);
    // Handles every frame whose closing silence has passed by `nowUs`.
    void advance(int64_t nowUs);

    // Reply bytes arrived by `nowUs` and not yet taken.
    int arrived(int64_t nowUs);
    QByteArray take(int maxLen, int64_t nowUs);
    QByteArray peek(int maxLen, int64_t nowUs);
    void discardArrived(int64_t nowUs);
    // When something next happens on the line after `nowUs` (a frame ends, a byte arrives).
    std::optional<int64_t> nextEventUs(int64_t nowUs) const;

    // Fills every unit's logger with `days` days of its machine's activity, each
    // unit by its own clock and its own script.
    void fillLoggers(int days, uint32_t seed = 7305);
    // Units to try the program on: clocks that drifted since they were last
    // set, and days of machine activity waiting in every logger.
    void prepareDemo(int days = 10);
    // One unit prepared as prepareDemo prepares each.
    void prepareDemoUnit(SimUnit &u, int days = 10);

    // Every unit takes the line configuration byte `config`, as if it had been
    // broadcast to them earlier (units that match a saved setting).
    void configureUnits(uint8_t config);

    // Every frame the master sent, in order (for tests and traces).
    std::vector<QByteArray> sentFrames;
    // Reply bytes the units put on the line.
    int64_t replyBytes = 0;
    // Called with each frame as it ends on the line, before the units see it.
    std::function<void(const QByteArray &)> onFrame;
    // Called with each frame once the units have acted on it.
    std::function<void(const QByteArray &)> onHandled;

private:
    struct PendingFrame {
        QByteArray bytes;
        int64_t lastByteEndUs = 0;
        LineSettings line;
    };
    struct RxByte {
        char byte;
        int64_t atUs;
    };
    void dispatch(const PendingFrame &f);

    std::vector<std::unique_ptr<SimUnit>> units_;
    std::optional<PendingFrame> pending_;
    std::deque<RxByte> replies_;
    int64_t lineFreeUs_ = 0;
};

} // namespace qm::sim
