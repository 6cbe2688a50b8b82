// The indexed reading against a plain walk over the whole table in table order,
// on random tables: the same figures for every unit and range.

#include "core/analytics/results.h"
#include "core/analytics/timeline.h"
#include "support/sim_station.h"

#include <QRandomGenerator>
#include <QSqlQuery>

namespace qm::test {
namespace {

struct Figures {
    std::optional<qint64> worked, stopped, energized, switchedOff;
    MachineState last = MachineState::None;
    QString pieces;
    bool operator==(const Figures &) const = default;
};

// Every row of the table, visited in order, as the original walks do; the
// closing row of a start is the next row of the same unit.
Figures plainWalk(const std::vector<std::pair<QString, EventRecord>> &table, const QString &unit, QDate S, QDate E)
{
    auto inRange = [&](size_t i) {
        const auto &[u, r] = table[i];
        if (!r.DataLin)
            return false;
        const auto d = parseDayFirstDate(*r.DataLin);
        return d && *d >= S && *d <= E && u == unit;
    };
    auto txt = [](const std::optional<QString> &v) { return v.value_or(QString()); };
    auto interval = [](const QString &d2, const QString &t2, const QString &d1, const QString &t1) -> qint64 {
        const auto a = parseMoment(d2, t2), b = parseMoment(d1, t1);
        return a && b ? *a - *b : 0;
    };
    Figures f;
    // Worked.
    qint64 T = 0;
    bool open = false, offMet = false, aborted = false;
    QString onDate, onTime;
    for (size_t i = 0; i < table.size(); ++i) {
        if (!inRange(i))
            continue;
        const EventRecord &r = table[i].second;
        if (!offMet && !txt(r.Hoff).isEmpty())
            T = *parseTimeOfDay(txt(r.Hoff));
        onDate = txt(r.DataLin);
        onTime = txt(r.Hon);
        if (onTime.isEmpty()) {
            offMet = true;
            continue;
        }
        open = true;
        size_t c = i;
        for (size_t j = i + 1; j < table.size(); ++j)
            if (table[j].first == unit) {
                c = j;
                break;
            }
        const EventRecord &closing = table[c].second;
        QString offDate = txt(closing.DataLin);
        const auto cd = parseDayFirstDate(offDate);
        if (!cd) {
            aborted = true;
            break;
        }
        if (*cd > E)
            break;
        QString offTime = txt(closing.Hoff);
        if (!offTime.isEmpty())
            open = false;
        else
            offTime = onTime;
        T += interval(offDate, offTime, onDate, onTime);
        i = c;
    }
    if (!aborted && open) {
        const auto t = parseTimeOfDay(onTime);
        if (t)
            T += 86400 - *t;
        else
            aborted = true;
    }
    if (!aborted)
        f.worked = T;
    const qint64 energizedBefore = aborted ? 0 : T;

    // Stopped.
    qint64 stopped = 0;
    int matched = 0;
    QString lineOnD, lineOnT, offD, offT;
    bool lineOn = false, off = false;
    for (size_t i = 0; i < table.size(); ++i) {
        if (!inRange(i))
            continue;
        const EventRecord &r = table[i].second;
        const QString d = txt(r.DataLin);
        if (r.HLinOn) {
            lineOn = true, lineOnD = d, lineOnT = *r.HLinOn;
            f.last = MachineState::Energized;
        } else if (r.Hon) {
            f.last = MachineState::Working;
            if (matched == 0)
                stopped += *parseTimeOfDay(*r.Hon);
            if (lineOn)
                stopped += interval(d, *r.Hon, lineOnD, lineOnT), lineOn = false;
            else if (off)
                stopped += interval(d, *r.Hon, offD, offT), off = false;
        } else if (r.Hoff) {
            off = true, offD = d, offT = *r.Hoff;
            f.last = MachineState::Stopped;
        } else if (r.HLinOff) {
            f.last = MachineState::SwitchedOff;
            if (off)
                stopped += interval(d, *r.HLinOff, offD, offT), off = false;
        }
        ++matched;
        if (r.Contador && inRange(i))
            f.pieces = *r.Contador;
    }
    if (f.last == MachineState::Stopped)
        stopped += 86400 - *parseTimeOfDay(offT);
    f.stopped = stopped;
    f.energized = energizedBefore + stopped;
    f.switchedOff = (1 + S.daysTo(E)) * 86400 - *f.energized;
    return f;
}

QString hms(QRandomGenerator &rng)
{
    return QStringLiteral("%1:%2:%3")
        .arg(rng.bounded(24), 2, 10, QLatin1Char('0'))
        .arg(rng.bounded(60), 2, 10, QLatin1Char('0'))
        .arg(rng.bounded(60), 2, 10, QLatin1Char('0'));
}

TEST(ResultsWalk, IndexedReadingGivesThePlainWalksFigures)
{
    const char *kinds[] = {"Hon", "Hoff", "HLinOn", "HLinOff"};
    for (quint32 seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE(seed);
        SimStation sim;
        ASSERT_TRUE(sim.station.events.open(sim.station.dir.databasePath()));
        QRandomGenerator rng(seed);
        std::vector<std::pair<QString, EventRecord>> table;
        QSqlQuery q(sim.station.events.connection());
        // Collections of a few units, unit by unit, over some days; now and then
        // a date set back or written by hand.
        QDate day(2024, 6, 1);
        qint64 count = 0;
        ASSERT_TRUE(sim.station.events.connection().transaction());
        for (int collection = 0; collection < 6; ++collection) {
            for (int unit = 1; unit <= 3; ++unit) {
                const int n = int(rng.bounded(8));
                for (int k = 0; k < n; ++k) {
                    QDate d = day.addDays(rng.bounded(3));
                    QString dataLin = d.toString(QStringLiteral("dd/MM/yyyy"));
                    if (rng.bounded(15) == 0)
                        dataLin = d.addDays(-10).toString(QStringLiteral("dd/MM/yyyy"));
                    else if (rng.bounded(20) == 0)
                        dataLin = d.toString(QStringLiteral("d/M/yyyy"));
                    const QString kind = QString::fromLatin1(kinds[rng.bounded(4)]);
                    const QString time = hms(rng);
                    count += rng.bounded(5);
                    ASSERT_TRUE(q.prepare(QStringLiteral("INSERT INTO tbHorimetro (Endereco, Contador, DataLin, %1) "
                                                         "VALUES (?, ?, ?, ?)")
                                              .arg(kind)));
                    q.addBindValue(QString::number(unit));
                    q.addBindValue(count);
                    q.addBindValue(dataLin);
                    q.addBindValue(time);
                    ASSERT_TRUE(q.exec());
                    EventRecord r;
                    r.id = q.lastInsertId().toLongLong();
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
                const Notices n{[](const QString &) {}, [](const QString &) {}};
                const UnitFigures got = computeUnitFigures(
                    stationQuery(sim.station, u, S.toString("dd/MM/yyyy"), E.toString("dd/MM/yyyy")), n);
                Figures mine;
                mine.worked = got.worked;
                if (got.stopped) {
                    mine.stopped = got.stopped->stopped;
                    mine.energized = got.stopped->energized;
                    mine.switchedOff = got.stopped->switchedOff;
                    mine.last = got.stopped->last;
                }
                mine.pieces = got.pieces ? got.pieces->current : QString();
                const Figures want = plainWalk(table, u, S, E);
                EXPECT_EQ(mine.worked, want.worked) << "unit " << unit << " " << S.toString().toStdString();
                EXPECT_EQ(mine.stopped, want.stopped) << "unit " << unit;
                EXPECT_EQ(mine.energized, want.energized) << "unit " << unit;
                EXPECT_EQ(mine.switchedOff, want.switchedOff) << "unit " << unit;
                EXPECT_EQ(mine.last, want.last) << "unit " << unit;
                EXPECT_EQ(mine.pieces, want.pieces) << "unit " << unit;
            }
        }
    }
}

// Collections as the units' loggers give them: each unit's events in its
// clock's order, every row stamped with its collection's moment; now and then
// a clock set back, or a collection stored twice.
void storeRandomCollections(QSqlDatabase db, QRandomGenerator &rng)
{
    const char *kinds[] = {"Hon", "Hoff", "HLinOn", "HLinOff"};
    QSqlQuery q(db);
    ASSERT_TRUE(db.transaction());
    std::vector<QDateTime> clock(4);
    for (int unit = 1; unit <= 3; ++unit)
        clock[size_t(unit)] = QDateTime(QDate(2024, 6, 1), QTime(0, 0), Qt::UTC).addSecs(rng.bounded(86400));
    for (int collection = 1; collection <= 6; ++collection) {
        const QDateTime at = QDateTime(QDate(2024, 6, 1), QTime(6, 0), Qt::UTC).addDays(2 * collection);
        for (int unit = 1; unit <= 3; ++unit) {
            struct Ev {
                QString kind, date, time;
            };
            std::vector<Ev> rows;
            QDateTime &t = clock[size_t(unit)];
            while (true) {
                t = t.addSecs(600 + rng.bounded(20 * 3600));
                if (rng.bounded(15) == 0)
                    t = t.addSecs(-qint64(rng.bounded(30 * 3600))); // the unit's clock set back
                if (t >= at)
                    break;
                rows.push_back({QString::fromLatin1(kinds[rng.bounded(4)]), t.toString(QStringLiteral("dd/MM/yyyy")),
                                t.toString(QStringLiteral("HH:mm:ss"))});
            }
            t = at.addSecs(-rng.bounded(3600));
            const int copies = rng.bounded(8) == 0 ? 2 : 1; // stored twice
            for (int copy = 0; copy < copies; ++copy) {
                for (const Ev &e : rows) {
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

// The fields of "Resultado" and the timeline's legend tell the same hours, to
// the second, for ranges before, across and after the rows.
TEST(ResultsAgree, FieldsAndTimelineTellTheSameHours)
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
            for (int unit = 1; unit <= 3; ++unit) {
                SCOPED_TRACE(QStringLiteral("unit %1 %2-%3").arg(unit).arg(from, to).toStdString());
                sim.select({unit});
                sim.op.clear();
                const auto table = btResultFaixaClick(sim.station, from, to);
                ASSERT_EQ(table.size(), 1u);
                const auto tl = computeTimeline(stationQuery(sim.station, QString::number(unit), from, to));
                ASSERT_TRUE(tl);
                const auto &t = tl->total;
                const qint64 stopped = t[size_t(MachineState::Stopped)] + t[size_t(MachineState::Energized)];
                const qint64 worked = t[size_t(MachineState::Working)];
                const qint64 off = t[size_t(MachineState::SwitchedOff)];
                ASSERT_TRUE(table[0].worked && table[0].stopped);
                EXPECT_EQ(*table[0].worked, worked);
                EXPECT_EQ(table[0].stopped->stopped, stopped);
                EXPECT_EQ(table[0].stopped->energized, worked + stopped);
                EXPECT_EQ(table[0].stopped->switchedOff, off);
                EXPECT_EQ(sim.station.view.text(kTeTrabalhoSexa), FormatHoursMinutes(worked));
                EXPECT_EQ(sim.station.view.text(kTeParadoSexa), FormatHoursMinutes(stopped));
                EXPECT_EQ(sim.station.view.text(kTeEnergizadoSexa), FormatHoursMinutes(worked + stopped));
                EXPECT_EQ(sim.station.view.text(kTeTDesligadoSexa), FormatHoursMinutes(off));
            }
        }
    }
}

} // namespace
} // namespace qm::test
