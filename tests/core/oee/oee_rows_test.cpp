// The rows of the production figures on a small event table whose every
// figure is known by hand: a shift with a break, a night shift, a day off,
// time without data at the range's end, pieces from a series with a gap and a
// counter reset, the coarse share of the collections' counters without a
// series, a machine without an ideal cycle and one never collected.

#include "core/oee/oee.h"
#include "core/oee/oee_events.h"
#include "support/test_database.h"

#include <gtest/gtest.h>

namespace qm::test {
namespace {

QDateTime on(int day, int h, int m = 0)
{
    return QDateTime(QDate(2024, 1, 1).addDays(day - 1), QTime(h, m), Qt::UTC);
}

// Unit 1: one collection; switched off before the range, then on, working
// and stopping through the morning shift of the 1st (and its break); the
// 2nd is a day off; collected at 14:00 on the 3rd, so the rest is unknown.
// Unit 2: two collections whose counters (500, then 800) tell the pieces.
std::vector<OeeEvent> handTable()
{
    const QDateTime c1 = on(3, 14), c2a = on(1, 10), c2b = on(3, 14);
    return {
        {1, "HLinOff", on(0, 20), c1},   {1, "HLinOn", on(1, 7, 30), c1},     {1, "Hon", on(1, 8, 30), c1},
        {1, "Hoff", on(1, 11), c1},      {1, "Hon", on(1, 11, 30), c1},       {1, "Hoff", on(1, 12, 30), c1},
        {1, "Hon", on(1, 13, 30), c1},   {1, "HLinOff", on(1, 15), c1},       {1, "HLinOn", on(3, 9), c1},
        {1, "Hon", on(3, 9, 10), c1},    {1, "Hoff", on(3, 13), c1},          {2, "Hon", on(1, 8), c2a, 500},
        {2, "Hoff", on(1, 9), c2a, 500}, {2, "Hon", on(1, 10), c2b, 800},     {2, "Hoff", on(1, 14), c2b, 800},
        {2, "Hon", on(3, 8), c2b, 800},  {2, "HLinOff", on(3, 10), c2b, 800},
    };
}

// Unit 1's counter every 10 minutes on the 1st: stands at 1000 to 08:30,
// then 20 a reading to 10:00 (1180); silent 10:00-11:00; 1300 at 11:00, 10 a
// reading to 12:00, standing through the break; reset to 5 at 13:10, 10 a
// reading to 15:00 (115), then standing.
std::vector<std::pair<QDateTime, std::optional<qint64>>> handSeries()
{
    std::vector<std::pair<QDateTime, std::optional<qint64>>> r;
    for (int m = 8 * 60; m <= 10 * 60; m += 10)
        r.push_back({on(1, m / 60, m % 60), 1000 + std::max(0, (m - 510) / 10 * 20)});
    qint64 count = 1300;
    for (int m = 11 * 60; m <= 16 * 60; m += 10) {
        if (m > 11 * 60 && m <= 12 * 60)
            count += 10;
        else if (m == 13 * 60 + 10)
            count = 5;
        else if (m > 13 * 60 + 10 && m <= 15 * 60)
            count += 10;
        r.push_back({on(1, m / 60, m % 60), count});
    }
    return r;
}

std::string rowText(const oee::Row &r)
{
    const oee::Figures &f = r.figures;
    return QStringLiteral("%1 %2 %3 | %4 %5 | %6 %7 %8 | %9 %10 %11 %12 | ideal %13 %14 | %15 %16 %17")
        .arg(r.address)
        .arg(r.day.toString(QStringLiteral("dd")), r.shift)
        .arg(f.scheduled)
        .arg(f.noData)
        .arg(f.worked)
        .arg(f.stopped)
        .arg(f.off)
        .arg(QString::number(f.pieces, 'f', 2))
        .arg(f.coarse ? QStringLiteral("coarse") : QStringLiteral("series"))
        .arg(f.piecesNoData)
        .arg(f.workedCounted)
        .arg(QString::number(f.idealSeconds, 'f', 1))
        .arg(f.machinesWithoutIdeal)
        .arg(f.rejectsEntered ? QStringLiteral("rejects") : QStringLiteral("-"))
        .arg(f.rejects)
        .arg(QString::number(f.piecesRated, 'f', 2))
        .toStdString();
}

class OeeRowsByHand : public OnBothDatabases {};

TEST_P(OeeRowsByHand, EveryFigureOfASmallTable)
{
    TestDatabase base(GetParam());
    QM_REQUIRE_DATABASE(base);
    Database db;
    ASSERT_TRUE(db.open(base.path())) << db.lastError().toStdString();
    OeeTables t(db);
    oee::ShiftCalendar c;
    QString error;
    c.shifts = {*oee::makeShift(QStringLiteral("A"), QStringLiteral("08:00"), QStringLiteral("16:00"),
                                QStringLiteral("1-7"), QStringLiteral("12:00-13:00"), &error),
                *oee::makeShift(QStringLiteral("N"), QStringLiteral("22:00"), QStringLiteral("02:00"),
                                QStringLiteral("1-7"), QString(), &error)};
    c.daysOff = {QDate(2024, 1, 2)};
    ASSERT_TRUE(t.saveCalendar(c));
    ASSERT_TRUE(t.setIdealCycle(1, 10));
    ASSERT_TRUE(t.setIdealCycle(3, 5));
    ASSERT_TRUE(t.setRejects(1, QDate(2024, 1, 1), QStringLiteral("A"), 15, QStringLiteral("ana"), on(2, 9)));
    ASSERT_TRUE(insertOeeEvents(db, handTable()));
    ASSERT_TRUE(writeOeeSeries(db, 1, handSeries(), 900));

    oee::Request r{
        QDate(2024, 1, 1),
        QDate(2024, 1, 3),
        {{1, QStringLiteral("Maquina 1")}, {2, QStringLiteral("Maquina 2")}, {3, QStringLiteral("Maquina 3")}},
        on(10, 12),
        QString()};
    const auto rows = oee::computeRows(db, r, &error);
    ASSERT_TRUE(rows) << error.toStdString();
    std::vector<std::string> got;
    for (const oee::Row &row : *rows)
        got.push_back(rowText(row));
    // address day shift | scheduled noData | worked stopped off | pieces source
    // piecesNoData workedCounted | ideal seconds, machines without | rejects
    const std::vector<std::string> want{
        // 08:00-08:30 powered, to 11:00 working, 30 min stopped, 30 min working to
        // the break; 13:00-13:30 stopped, to 15:00 working, then off. Pieces:
        // 180 to 10:00, unknown to 11:00, 60 to the break; 5 counted from the
        // reset, 110 to 15:00. Worked time the series covers: 08:30-10:00,
        // 11:30-12:00, 13:30-15:00.
        "1 01 A | 25200 0 | 16200 5400 3600 | 355.00 series 3600 12600 | ideal 3550.0 0 | rejects 15 355.00",
        "1 01 N | 14400 0 | 0 0 14400 | 0.00 series 14400 0 | ideal 0.0 0 | - 0 0.00",
        // Off from the 1st to 09:00, powered 10 min, working to 13:00 (the
        // break between), stopped to the collection at 14:00, unknown after:
        // the series covers none of the known time.
        "1 03 A | 25200 7200 | 10200 4200 3600 | 0.00 series 18000 0 | ideal 0.0 0 | - 0 0.00",
        "1 03 N | 14400 14400 | 0 0 0 | 0.00 series 0 0 | ideal 0.0 0 | - 0 0.00",
        // The 300 pieces between the two collections shared out over the
        // 6 h worked between them (10:00-14:00 on the 1st, break included, and
        // 08:00-10:00 on the 3rd); those before the first collection are not
        // known.
        "2 01 A | 25200 0 | 14400 10800 0 | 150.00 coarse 0 0 | ideal 0.0 1 | - 0 0.00",
        "2 01 N | 14400 0 | 0 14400 0 | 0.00 coarse 0 0 | ideal 0.0 1 | - 0 0.00",
        "2 03 A | 25200 7200 | 7200 0 10800 | 100.00 coarse 0 0 | ideal 0.0 1 | - 0 0.00",
        "2 03 N | 14400 14400 | 0 0 0 | 0.00 coarse 0 0 | ideal 0.0 1 | - 0 0.00",
        // Never collected: nothing known, nothing estimated.
        "3 01 A | 25200 25200 | 0 0 0 | 0.00 series 0 0 | ideal 0.0 0 | - 0 0.00",
        "3 01 N | 14400 14400 | 0 0 0 | 0.00 series 0 0 | ideal 0.0 0 | - 0 0.00",
        "3 03 A | 25200 25200 | 0 0 0 | 0.00 series 0 0 | ideal 0.0 0 | - 0 0.00",
        "3 03 N | 14400 14400 | 0 0 0 | 0.00 series 0 0 | ideal 0.0 0 | - 0 0.00",
    };
    EXPECT_EQ(got, want);

    // One shift of one machine: the same rows.
    r.machines = {{2, QStringLiteral("Maquina 2")}};
    r.shift = QStringLiteral("A");
    const auto one = oee::computeRows(db, r, &error);
    ASSERT_TRUE(one) << error.toStdString();
    got.clear();
    for (const oee::Row &row : *one)
        got.push_back(rowText(row));
    EXPECT_EQ(got, (std::vector<std::string>{want[4], want[6]}));

    // Where the scheduled collections reset the counter, the second
    // collection's 800 are all made since the first: shared out alike.
    r.countersResetAtCollection = true;
    const auto reset = oee::computeRows(db, r, &error);
    ASSERT_TRUE(reset) << error.toStdString();
    ASSERT_EQ(reset->size(), 2u);
    EXPECT_DOUBLE_EQ((*reset)[0].figures.pieces, 400.0);
    EXPECT_DOUBLE_EQ((*reset)[1].figures.pieces, 800.0 / 3);
    r.countersResetAtCollection = false;

    // The ratios of the first row: availability over the planned time,
    // performance over the worked time the series covers, quality from the
    // rejects.
    const oee::Figures &f = (*rows)[0].figures;
    EXPECT_EQ(oee::percentText(f.availability()), QStringLiteral("64,3%"));
    EXPECT_EQ(oee::percentText(f.performance()), QStringLiteral("28,2%"));
    EXPECT_EQ(oee::percentText(f.quality()), QStringLiteral("95,8%"));
    EXPECT_EQ(oee::percentText(f.oee()), QStringLiteral("17,3%"));
    EXPECT_EQ(oee::percentText((*rows)[2].figures.performance()), QStringLiteral("-"));
}

INSTANTIATE_TEST_SUITE_P(Db, OeeRowsByHand, testing::Values(Backend::SQLite, Backend::PostgreSQL), backendParamName);

} // namespace
} // namespace qm::test
