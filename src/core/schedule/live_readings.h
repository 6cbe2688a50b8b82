#pragma once
// The live readings: between scheduled collections, whoever holds the port
// reads every unit of the line's machine list (its hour-meter block and piece
// counter) every N seconds and keeps what each unit is doing now in
// `tbAoVivo`. The data logger is never touched, so a collection stores the
// same events with or without them.
//
// The state comes from two consecutive readings of a unit: the worked total
// advanced: working; else the stopped total advanced: stopped; the energized
// total did not advance: switched off. A unit that did not answer has no
// state, and the reading after it has nothing to compare with: time nobody
// knows about is never guessed. A state holds from the first reading that
// found it, until a collection's events tell when the unit logged its start.

#include "core/oee/piece_series.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>

namespace qm {

class Station;

// The settings key: seconds between readings, 0 = off, absent = the default.
inline const QString kLiveKey = QStringLiteral("AoVivo");
constexpr int kLiveDefaultSecs = 30;
// A day: more is surely a typing error.
constexpr int kLiveMaxSecs = 86400;

inline const QString kLiveWorking = QStringLiteral("Trabalhando");
inline const QString kLiveStopped = QStringLiteral("Parado");
inline const QString kLiveOff = QStringLiteral("Desligado");
inline const QString kLiveNoAnswer = QStringLiteral("Sem resposta");
inline const QString kLiveNoData = QStringLiteral("Sem dados");

// The hour meter's totals in seconds.
struct HourTotals {
    int64_t worked = 0;
    int64_t stopped = 0;
    int64_t energized = 0;
    bool operator==(const HourTotals &) const = default;
};

// What one round did.
struct LiveRound {
    int units = 0;         // units of the machine list
    int read = 0;          // units read (answered or not) and stored
    int answered = 0;      // units whose hour meter answered
    bool yielded = false;  // a slot fell due (or a stop was asked): the round gave the line up
    bool portLost = false; // the port could not be opened or failed: the round ended
    bool stored = true;    // the round's rows are in the database (or it had none)
    QString dbError;
};

class LivePoller {
public:
    // One round over the machine list, its rows written in one transaction.
    // `yieldNow` is asked before each exchange; true ends the round there (a
    // unit half read is left for the next round).
    LiveRound round(Station &s, const std::function<bool()> &yieldNow = {});

    // Rounds every `secs` seconds (0: none), counted from a round's start on
    // the station's monotonic clock.
    void setInterval(int secs) { intervalSecs_ = secs; }
    int interval() const { return intervalSecs_; }
    bool wanted(Station &s) const;

private:
    struct Known {
        std::optional<HourTotals> totals; // the last reading, nothing when unanswered
        QString state;
        QDateTime since;
        QDateTime storedSince; // the start the last stored row of this poller had
    };
    std::map<uint8_t, Known> known_;
    oee::PieceSeriesWriter pieces_;
    int intervalSecs_ = kLiveDefaultSecs;
    bool storing_ = true; // the last round's rows reached the database
    std::optional<int64_t> lastRoundUs_;
};

// The interval the settings give; nothing when the key holds something else
// than a whole number of seconds from 0 to kLiveMaxSecs.
std::optional<int> liveIntervalSetting(const QStringList &settingsLines);
// Whether `text` is a valid value of the key, and which.
std::optional<int> parseLiveInterval(const QString &text);

// The state from the reading before (nothing when there was none, or it was
// not answered) and this one (nothing when not answered).
QString liveState(const std::optional<HourTotals> &before, const std::optional<HourTotals> &now);

} // namespace qm
