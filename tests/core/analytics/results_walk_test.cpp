// The indexed reading against a plain computation over the whole table in table
// order, on random tables: the same figures for every unit and range; and the
// fields, the timeline's legend and the command line telling the same hours.

#include "core/analytics/results.h"
#include "core/analytics/timeline.h"
#include "support/sim_station.h"
#include "support/test_database.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <map>

namespace qm::test {
namespace {

// The figures both readings must agree on, with durations in seconds. The test compares them field
// by field, so a failure names the figure that differs.
struct Figures {
    std::optional<qint64> worked, stopped, energized, switchedOff, noData;
    MachineState last = MachineState::None;
    QString pieces;
    bool operator==(const Figures &) const = default;
};

// The figures by their definition, over every row of the table in table
// order: each event starts the state it reports (powered counts as stopped)
// until the unit's next event; the range starts in the state of the unit's
// last row stored before it; before a unit's first event nothing is known
// ("sem dados"); an event before a moment already passed changes the state
// there; what is known ends at the midnight after the newest row (these rows
// carry no stamp).
Figures plainWalk(const std::vector<std::pair<QString, EventRecord>> &table, const QString &unit, QDate S, QDate E)
{
    // Pointers into the caller's table, which must outlive them. The unit's rows keep table order,
    // the order the walk is defined on, not date order.
    std::vector<const EventRecord *> mine;
    for (const auto &[u, r] : table)
        if (u == unit)
            mine.push_back(&r);
    // A row without DataLin, or one parseDayFirstDate rejects, has no date and never falls in the
    // range.
    auto dateOf = [](const EventRecord &r) { return r.DataLin ? parseDayFirstDate(*r.DataLin) : std::nullopt; };
    auto inRange = [&](const EventRecord &r) {
        const auto d = dateOf(r);
        return d && *d >= S && *d <= E;
    };
    // Each row carries one event column. Were several filled, the first of HLinOn, Hon, Hoff,
    // HLinOff would win. The second value is that column's time text.
    auto kindOf = [](const EventRecord &r) -> std::pair<MachineState, std::optional<QString>> {
        if (r.HLinOn)
            return {MachineState::Energized, r.HLinOn};
        if (r.Hon)
            return {MachineState::Working, r.Hon};
        if (r.Hoff)
            return {MachineState::Stopped, r.Hoff};
        if (r.HLinOff)
            return {MachineState::SwitchedOff, r.HLinOff};
        return {MachineState::None, std::nullopt};
    };
    // Energized counts toward stopped time in the totals, but f.last keeps it apart, so the fold
    // is applied only where a span is recorded.
    auto asSpan = [](MachineState k) { return k == MachineState::Energized ? MachineState::Stopped : k; };
    // Built in UTC from midnight plus seconds, so no clock change alters a span's length.
    auto at = [](QDate d, qint64 secs) { return QDateTime(d, QTime(0, 0), Qt::UTC).addSecs(secs); };

    // Index of the first in-range row; if none exists it equals the row count and the event loop
    // does nothing.
    size_t first = mine.size();
    for (size_t i = 0; i < mine.size(); ++i)
        if (inRange(*mine[i])) {
            first = i;
            break;
        }
    MachineState initial = MachineState::None;
    // Only rows before the first in-range row can set the starting state. DataLin must be exactly
    // ten characters, parse strictly as dd/MM/yyyy, and fall before S; "1/6/2024" or "31/06/2024"
    // leave the state unchanged. The last such row in table order wins.
    for (size_t i = 0; i < first; ++i) {
        const EventRecord &r = *mine[i];
        const QDate d = r.DataLin && r.DataLin->size() == 10
                            ? QDate::fromString(*r.DataLin, QStringLiteral("dd/MM/yyyy"))
                            : QDate();
        if (d.isValid() && d < S)
            initial = kindOf(r).first;
    }
    const MachineState carried = initial;
    // No earlier row: the range opens in NoData.
    initial = initial != MachineState::None ? asSpan(initial) : MachineState::NoData;

    Figures f;
    std::vector<std::pair<QDateTime, MachineState>> changes;
    QDateTime highWater;
    // Rows past first that fall outside the range, such as those dated ten days back, are skipped
    // here but still decide knownUntil below.
    for (size_t i = first; i < mine.size(); ++i) {
        const EventRecord &r = *mine[i];
        if (!inRange(r))
            continue;
        // pieces follows the last in-range row in table order. It is set before the kind check, so
        // a row without an event still sets it.
        f.pieces = r.Contador.value_or(QString());
        const auto [kind, time] = kindOf(r);
        if (kind == MachineState::None)
            continue;
        f.last = kind;
        // The kind is already the last state even when its time text does not parse and adds no
        // change.
        const auto t = parseTimeOfDay(*time);
        if (!t)
            continue;
        const QDateTime when = at(*dateOf(r), *t);
        // An event earlier than one already passed takes effect at the high-water moment. Working
        // at 10:00, then Stopped at 09:00, leaves Working for zero seconds and Stopped from 10:00.
        // changes therefore stays in time order, which count relies on.
        changes.emplace_back(highWater.isValid() && when < highWater ? highWater : when, asSpan(kind));
        if (!highWater.isValid() || when > highWater)
            highWater = when;
    }

    // rangeEnd is exclusive, the midnight after E: S = E gives 86400 seconds.
    const QDateTime rangeStart = at(S, 0), rangeEnd = at(E.addDays(1), 0);
    QDateTime knownUntil = rangeEnd;
    if (!mine.empty()) {
        // Known time ends at the midnight after the date of the unit's last row in table order,
        // wherever that row falls in time; an unparsable date leaves it at rangeEnd.
        if (const auto d = parseDayFirstDate(mine.back()->DataLin.value_or(QString()).left(20)))
            knownUntil = at(d->addDays(1), 0);
    }
    if (highWater.isValid() && highWater > knownUntil)
        knownUntil = at(highWater.date().addDays(1), 0);
    const QDateTime knownEnd = std::min(knownUntil, rangeEnd);

    std::array<qint64, 6> total{};
    MachineState state = initial;
    QDateTime from = rangeStart;
    // Credits the current state with the part of [from, to) inside both the range and the known
    // time, then moves from forward, never back. From 00:00 to a first change at 06:00, the
    // initial state gets 21600 seconds.
    auto count = [&](const QDateTime &to) {
        const QDateTime a = std::max(from, rangeStart), b = std::min(to, knownEnd);
        if (b > a)
            total[size_t(state)] += a.secsTo(b);
        if (to > from)
            from = to;
    };
    for (const auto &[when, st] : changes) {
        count(when);
        state = st;
    }
    // The last state runs to rangeEnd; the part after knownEnd is credited to no state.
    count(rangeEnd);
    // A range without an event shows the state carried into it while that is known.
    if (f.last == MachineState::None && knownEnd > rangeStart)
        f.last = carried;
    f.worked = total[size_t(MachineState::Working)];
    f.stopped = total[size_t(MachineState::Stopped)];
    f.energized = *f.worked + *f.stopped;
    f.switchedOff = total[size_t(MachineState::SwitchedOff)];
    // noData is everything else: NoData spans and time past knownEnd. One day with 3600 worked,
    // 7200 stopped and none switched off gives 86400 − 10800 = 75600.
    f.noData = rangeStart.secsTo(rangeEnd) - *f.energized - *f.switchedOff;
    return f;
}

QString hms(QRandomGenerator &rng)
{
    // Each field is zero-padded to two digits, so every value is a valid HH:mm:ss.
    return QStringLiteral("%1:%2:%3")
        .arg(rng.bounded(24), 2, 10, QLatin1Char('0'))
        .arg(rng.bounded(60), 2, 10, QLatin1Char('0'))
        .arg(rng.bounded(60), 2, 10, QLatin1Char('0'));
}

// On either database: the same rows give the same figures on both, since both
// are held to the plain walk.
class ResultsWalk : public OnBothDatabases {};

TEST_P(ResultsWalk, IndexedReadingGivesThePlainWalksFigures)
{
    TestDatabase base(GetParam());
    QM_REQUIRE_DATABASE(base);
    const char *kinds[] = {"Hon", "Hoff", "HLinOn", "HLinOff"};
    for (quint32 seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE(seed);
        SimStation sim;
        sim.station.config.databasePath = base.path();
        ASSERT_TRUE(sim.station.events.open(base.path()));
        QRandomGenerator rng(seed);
        // Mirror of tbHorimetro in insertion order, which is id order, given to plainWalk.
        std::vector<std::pair<QString, EventRecord>> table;
        QSqlQuery q(sim.station.events.connection());
        // Each seed starts from an empty table, so the mirror below matches the stored rows.
        ASSERT_TRUE(q.exec(QStringLiteral("DELETE FROM tbHorimetro")));
        // Collections of a few units, unit by unit, over some days; now and then
        // a date set back or written by hand.
        QDate day(2024, 6, 1);
        // Grows by 0 to 4 per row, so Contador never decreases along the table.
        qint64 count = 0;
        ASSERT_TRUE(sim.station.events.connection().transaction());
        for (int collection = 0; collection < 6; ++collection) {
            for (int unit = 1; unit <= 3; ++unit) {
                const int n = int(rng.bounded(8));
                for (int k = 0; k < n; ++k) {
                    // A collection's rows fall on its day or the two after, and collections are
                    // two days apart, so table order and date order differ.
                    QDate d = day.addDays(rng.bounded(3));
                    QString dataLin = d.toString(QStringLiteral("dd/MM/yyyy"));
                    // In turn: 1 in 15 a date ten days back, else 1 in 20 an unpadded date, else 1
                    // in 25 an impossible day.
                    if (rng.bounded(15) == 0)
                        dataLin = d.addDays(-10).toString(QStringLiteral("dd/MM/yyyy"));
                    else if (rng.bounded(20) == 0)
                        dataLin = d.toString(QStringLiteral("d/M/yyyy"));
                    else if (rng.bounded(25) == 0)
                        dataLin = QStringLiteral("31/06/2024"); // no such day
                    const QString kind = QString::fromLatin1(kinds[rng.bounded(4)]);
                    const QString time = hms(rng);
                    count += rng.bounded(5);
                    // RETURNING id yields the new row's id on both backends; the event column is
                    // put into the statement by name.
                    ASSERT_TRUE(q.prepare(QStringLiteral("INSERT INTO tbHorimetro (Endereco, Contador, DataLin, %1) "
                                                         "VALUES (?, ?, ?, ?) RETURNING id")
                                              .arg(kind)));
                    q.addBindValue(QString::number(unit));
                    q.addBindValue(count);
                    q.addBindValue(dataLin);
                    q.addBindValue(time);
                    ASSERT_TRUE(q.exec() && q.next()) << q.lastError().text().toStdString();
                    EventRecord r;
                    r.id = q.value(0).toLongLong();
                    q.finish(); // a statement still open would keep the transaction from committing
                    r.DataLin = dataLin;
                    r.Contador = QString::number(count);
                    (kind == "Hon" ? r.Hon : kind == "Hoff" ? r.Hoff : kind == "HLinOn" ? r.HLinOn : r.HLinOff) = time;
                    table.emplace_back(QString::number(unit), r);
                }
            }
            day = day.addDays(2);
        }
        ASSERT_TRUE(sim.station.events.connection().commit());
        for (int range = 0; range < 5; ++range) {
            const QDate S = QDate(2024, 6, 1).addDays(rng.bounded(12));
            const QDate E = S.addDays(rng.bounded(6));
            for (int unit = 1; unit <= 3; ++unit) {
                const QString u = QString::number(unit);
                // Both handlers ignore their text.
                const Notices n{[](const QString &) {}, [](const QString &) {}};
                const UnitFigures got = computeUnitFigures(
                    stationQuery(sim.station, u, S.toString("dd/MM/yyyy"), E.toString("dd/MM/yyyy")), n);
                // Without stopped figures these stay empty while plainWalk always fills them, so
                // the checks below then fail.
                Figures mine;
                mine.worked = got.worked;
                if (got.stopped) {
                    mine.stopped = got.stopped->stopped;
                    mine.energized = got.stopped->energized;
                    mine.switchedOff = got.stopped->switchedOff;
                    mine.noData = got.stopped->noData;
                    mine.last = got.stopped->last;
                }
                mine.pieces = got.pieces ? got.pieces->current : QString();
                const Figures want = plainWalk(table, u, S, E);
                EXPECT_EQ(mine.worked, want.worked) << "unit " << unit << " " << S.toString().toStdString();
                EXPECT_EQ(mine.stopped, want.stopped) << "unit " << unit;
                EXPECT_EQ(mine.energized, want.energized) << "unit " << unit;
                EXPECT_EQ(mine.switchedOff, want.switchedOff) << "unit " << unit;
                EXPECT_EQ(mine.noData, want.noData) << "unit " << unit;
                EXPECT_EQ(mine.last, want.last) << "unit " << unit;
                EXPECT_EQ(mine.pieces, want.pieces) << "unit " << unit;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Db, ResultsWalk, testing::Values(Backend::SQLite, Backend::PostgreSQL), backendParamName);

// Collections as the units' loggers give them: each unit's events in its
// clock's order, every row stamped with its collection's moment; now and then
// a clock set back, or a collection stored twice.
void storeRandomCollections(QSqlDatabase db, QRandomGenerator &rng)
{
    const char *kinds[] = {"Hon", "Hoff", "HLinOn", "HLinOff"};
    QSqlQuery q(db);
    ASSERT_TRUE(db.transaction());
    // Slots 1 to 3 are the units' clocks, each starting at a random moment of 1 June.
    std::vector<QDateTime> clock(4);
    for (int unit = 1; unit <= 3; ++unit)
        clock[size_t(unit)] = QDateTime(QDate(2024, 6, 1), QTime(0, 0), Qt::UTC).addSecs(rng.bounded(86400));
    for (int collection = 1; collection <= 6; ++collection) {
        // Collection n takes place at 06:00 on 1 June plus 2n days.
        const QDateTime at = QDateTime(QDate(2024, 6, 1), QTime(6, 0), Qt::UTC).addDays(2 * collection);
        for (int unit = 1; unit <= 3; ++unit) {
            struct Ev {
                QString kind, date, time;
            };
            std::vector<Ev> rows;
            QDateTime &t = clock[size_t(unit)];
            while (true) {
                // 10 minutes to 20 hours per event by the unit's clock. A set-back can place an
                // event before earlier ones, even before the last collection.
                t = t.addSecs(600 + rng.bounded(20 * 3600));
                if (rng.bounded(15) == 0)
                    t = t.addSecs(-qint64(rng.bounded(30 * 3600))); // the unit's clock set back
                if (t >= at)
                    break;
                rows.push_back({QString::fromLatin1(kinds[rng.bounded(4)]), t.toString(QStringLiteral("dd/MM/yyyy")),
                                t.toString(QStringLiteral("HH:mm:ss"))});
            }
            // The clock goes on from up to an hour before the collection's moment.
            t = at.addSecs(-rng.bounded(3600));
            const int copies = rng.bounded(8) == 0 ? 2 : 1; // stored twice
            for (int copy = 0; copy < copies; ++copy) {
                for (const Ev &e : rows) {
                    // Every row carries its collection's moment in DATATX and HORATX; a second
                    // copy repeats identical rows.
                    ASSERT_TRUE(q.prepare(QStringLiteral("INSERT INTO tbHorimetro (Endereco, NomeServo, Contador, "
                                                         "DATATX, HORATX, DataLin, %1) VALUES (?, 'M', 1, ?, ?, ?, ?)")
                                              .arg(e.kind)));
                    q.addBindValue(QString::number(unit));
                    q.addBindValue(at.toString(QStringLiteral("dd/MM/yyyy")));
                    q.addBindValue(at.toString(QStringLiteral("HH:mm:ss")));
                    q.addBindValue(e.date);
                    q.addBindValue(e.time);
                    ASSERT_TRUE(q.exec());
                }
            }
        }
    }
    ASSERT_TRUE(db.commit());
}

// What the command line prints for a range: the "results" rows by unit, and
// the legend line of each unit of "timeline".
struct CliFigures {
    std::map<QString, QStringList> rows;
    std::map<QString, QString> legends;
};
CliFigures runCli(const QString &dados, const QString &units, const QString &from, const QString &to)
{
    CliFigures out;
    for (const char *command : {"results", "timeline"}) {
        QProcess p;
        // Error output is merged into what gets parsed.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral(QM_CLI_BINARY),
                {QStringLiteral("--dados"), dados, QString::fromLatin1(command), QStringLiteral("--units"), units,
                 QStringLiteral("--from"), from, QStringLiteral("--to"), to});
        EXPECT_TRUE(p.waitForFinished(60000));
        for (const QString &line : QString::fromUtf8(p.readAll()).split(QLatin1Char('\n'))) {
            const QStringList cells = line.trimmed().split(QLatin1Char(';'));
            // More than 14 semicolon cells, other than the header: a results row keyed by its
            // first cell. A later row for the same unit replaces an earlier one.
            if (cells.size() > 14 && cells[0] != QLatin1String("Endereco"))
                out.rows[cells[0]] = cells;
            if (line.startsWith(QLatin1String("Unidade ")) && line.contains(QLatin1String("):")))
                out.legends[line.section(QLatin1Char(' '), 1, 1)] = line.section(QStringLiteral("): "), 1).trimmed();
        }
    }
    return out;
}

// The fields of "Resultado", the timeline's spans and legend, and the command
// line tell the same hours, to the second, for ranges before, across and after
// the rows, with clocks set back and collections stored twice.
TEST(ResultsAgree, FieldsTimelineAndCommandLineTellTheSameHours)
{
    for (quint32 seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        SimStation sim;
        ASSERT_TRUE(sim.station.events.open(sim.station.dir.databasePath()));
        QRandomGenerator rng(seed);
        storeRandomCollections(sim.station.events.connection(), rng);
        for (int range = 0; range < 6; ++range) {
            const QDate S = QDate(2024, 5, 28).addDays(rng.bounded(22));
            const QString from = S.toString(QStringLiteral("dd/MM/yyyy"));
            const QString to = S.addDays(rng.bounded(5)).toString(QStringLiteral("dd/MM/yyyy"));
            // The command line is a process of its own: asked on a few ranges.
            const bool cli = seed <= 2 && range < 3;
            // Seeds 1 and 2, first three ranges: six pairs of processes.
            const CliFigures printed =
                cli ? runCli(sim.station.dir.dir, QStringLiteral("1,2,3"), from, to) : CliFigures{};
            for (int unit = 1; unit <= 3; ++unit) {
                SCOPED_TRACE(QStringLiteral("unit %1 %2-%3").arg(unit).arg(from, to).toStdString());
                sim.select({unit});
                sim.op.clear();
                const auto table = btResultFaixaClick(sim.station, from, to);
                ASSERT_EQ(table.size(), 1u);
                const auto tl = computeTimeline(stationQuery(sim.station, QString::number(unit), from, to));
                ASSERT_TRUE(tl);
                const auto &t = tl->total;
                qint64 spans[6] = {};
                for (const StateSpan &sp : tl->spans)
                    spans[size_t(sp.state)] += sp.seconds();
                for (size_t k = 0; k < 6; ++k)
                    EXPECT_EQ(spans[k], t[k]) << k;
                // Energized spans count as stopped, as in plainWalk.
                const qint64 stopped = t[size_t(MachineState::Stopped)] + t[size_t(MachineState::Energized)];
                const qint64 worked = t[size_t(MachineState::Working)];
                const qint64 off = t[size_t(MachineState::SwitchedOff)];
                const qint64 none = t[size_t(MachineState::NoData)];
                // The states fill the whole range: 28 May to 1 June is 5 × 86400.
                EXPECT_EQ(worked + stopped + off + none, 86400 * (1 + S.daysTo(parseDayFirstDate(to).value())));
                ASSERT_TRUE(table[0].worked && table[0].stopped);
                EXPECT_EQ(*table[0].worked, worked);
                EXPECT_EQ(table[0].stopped->stopped, stopped);
                EXPECT_EQ(table[0].stopped->energized, worked + stopped);
                EXPECT_EQ(table[0].stopped->switchedOff, off);
                EXPECT_EQ(table[0].stopped->noData, none);
                const QStringList fields{sim.station.view.text(kTeTrabalhoSexa), sim.station.view.text(kTeParadoSexa),
                                         sim.station.view.text(kTeEnergizadoSexa),
                                         sim.station.view.text(kTeTDesligadoSexa),
                                         sim.station.view.text(kTeSemDadosSexa)};
                EXPECT_EQ(fields, (QStringList{FormatHoursMinutes(worked), FormatHoursMinutes(stopped),
                                               FormatHoursMinutes(worked + stopped), FormatHoursMinutes(off),
                                               FormatHoursMinutes(none)}));
                QStringList legend;
                for (const LegendItem &item : timelineLegend(*tl))
                    legend << item.text;
                EXPECT_EQ(legend,
                          (QStringList{"Trabalhado " + fields[0], "Parado " + fields[1], "Energizado " + fields[2],
                                       "Desligado " + fields[3], "sem dados " + fields[4]}));
                if (cli) {
                    const QStringList row = printed.rows.count(QString::number(unit))
                                                ? printed.rows.at(QString::number(unit))
                                                : QStringList();
                    ASSERT_GT(row.size(), 15);
                    // Cells 3, 5, 7, 9 and 14 of the results row hold the five field texts.
                    EXPECT_EQ((QStringList{row[3], row[5], row[7], row[9], row[14]}), fields);
                    // The printed legend is the items joined by single spaces.
                    EXPECT_EQ(printed.legends.count(QString::number(unit)) ? printed.legends.at(QString::number(unit))
                                                                           : QString(),
                              legend.join(QLatin1Char(' ')));
                }
            }
        }
    }
}

} // namespace
} // namespace qm::test
