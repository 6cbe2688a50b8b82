#pragma once
// The production figures by shift: planned time from the line's calendar,
// worked, stopped and switched-off time from the collected events (the
// timeline's spans, as the results count them), pieces from the live
// counter's series (or, without it, coarsely from the collections' counter
// values), the machines' ideal cycle times and the rejects entered per shift.
//
//   availability = worked / planned
//   performance  = pieces x ideal cycle / worked (where the pieces are known)
//   quality      = (pieces - rejects) / pieces (where rejects were entered)
//   OEE          = the product (without quality when none was entered)
//
// Time the events do not cover is left out of planned time and named; so is
// time the counter's series does not cover from performance.

#include "core/oee/shift_calendar.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace qm {
class Database;
struct WorkDir;
}

namespace qm::oee {

struct Machine {
    int address = 0;
    QString name;
};

// Sums that add up over machines, shifts and days; the ratios come from them.
struct Figures {
    qint64 scheduled = 0; // the shifts' time without their breaks
    qint64 noData = 0;    // of it, time no collected event covers: left out of planned
    qint64 worked = 0;    // within planned time
    qint64 stopped = 0;
    qint64 off = 0;
    double pieces = 0;
    bool coarse = false;       // some pieces shared out from the collections' counters
    qint64 piecesNoData = 0;   // planned time the counter's series does not cover
    qint64 workedCounted = 0;  // worked time whose pieces are known, of machines with an ideal cycle
    double idealSeconds = 0;   // pieces x ideal cycle of the same
    int machinesWithoutIdeal = 0;
    double piecesRated = 0; // pieces of the shifts with rejects entered
    qint64 rejects = 0;
    bool rejectsEntered = false;

    qint64 planned() const { return scheduled - noData; }
    void add(const Figures &o);
    std::optional<double> availability() const;
    std::optional<double> performance() const;
    std::optional<double> quality() const;
    std::optional<double> oee() const;
};

// One machine in one shift on one day.
struct Row {
    QString line;
    int address = 0;
    QString machine;
    QDate day; // the day the shift starts
    QString shift;
    QDateTime start;
    QDateTime end;
    Figures figures;
};

struct Request {
    QDate from;
    QDate to;
    std::vector<Machine> machines;
    QDateTime now; // the PC's time
    QString shift; // only this shift (empty: all)
    // Whether the line's collections reset the piece counter (the schedule's
    // setting): how the coarse pieces read the collections' counter values.
    bool countersResetAtCollection = false;
};

// Whether the scheduled collections of the working directory's line reset the
// piece counter (its settings' "ContadorReset"): what `countersResetAtCollection` is.
bool collectionsResetCounters(const WorkDir &dir);

// The rows of the database's line (its `line()`), machine by machine in the
// order asked, each in time order; nothing, with `error`, when the tables
// cannot be read.
std::optional<std::vector<Row>> computeRows(Database &db, const Request &r, QString *error);

// A whole stop of a machine longer than the minimum, with its reason if one
// was given, and how much of it fell within the planned time asked for.
struct Stop {
    QString line;
    int address = 0;
    QString machine;
    QDateTime start; // the unit's clock
    QDateTime end;
    qint64 counted = 0; // seconds within the planned time of the shifts asked for (the range without shifts)
    QString shift;      // the shift it began in, if any
    QDate day;
    QString reason;
    QString user;
    QDateTime whenUtc;
};

inline const QString kNoReason = QStringLiteral("Sem motivo");

// The stops of the line's machines that reach into the range (and its shifts).
std::optional<std::vector<Stop>> computeStops(Database &db, const Request &r, int minSeconds, QString *error);

struct ParetoRow {
    QString reason; // kNoReason for stops without one
    qint64 seconds = 0;
    int stops = 0;
};
// Stopped time by reason, the largest first.
std::vector<ParetoRow> pareto(const std::vector<Stop> &stops);

// Percent with one decimal and a comma, or "-" for nothing: the form every
// view shows the ratios in.
QString percentText(std::optional<double> ratio);
inline const QString kQualityNotEntered = QStringLiteral("não informada");

} // namespace qm::oee
