// The machine states kept for reporting tools agree with the timeline: kept
// collection after collection, they are the spans one timeline over the whole
// history shows, on both databases.

#include "core/analytics/machine_states.h"
#include "core/analytics/timeline.h"
#include "core/collect/collection.h"
#include "sim/activity_script.h"
#include "support/sim_station.h"
#include "support/test_database.h"

#include <QSqlError>
#include <QSqlQuery>

namespace qm::test {
namespace {

// Converts a date-time column to the same "yyyy-MM-dd HH:mm:ss" text that timelineRows writes, so
// rows from the view and from the timeline compare as plain strings.
QString when(const QVariant &v)
{
    // SQLite hands back the stored text, PostgreSQL a date-time.
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return v.toString();
}

// Reads every row of vwEstadosMaquina, ordered by line, unit and start, as six pipe-joined fields.
// If the query fails, it records a test failure and returns what it has, which is nothing.
std::vector<std::string> viewRows(Station &s)
{
    std::vector<std::string> out;
    QSqlQuery q(s.events.connection());
    if (!q.exec(QStringLiteral("SELECT linha, unidade, maquina, estado, inicio, fim FROM vwEstadosMaquina "
                               "ORDER BY linha, unidade, inicio"))) {
        ADD_FAILURE() << q.lastError().text().toStdString();
        return out;
    }
    while (q.next())
        out.push_back(QStringLiteral("%1|%2|%3|%4|%5|%6")
                          .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                               q.value(3).toString(), when(q.value(4)), when(q.value(5)))
                          .toStdString());
    return out;
}

// Builds the rows the view should hold from one timeline of unit "1" over the given day-first
// range. The present is the simulated wall clock. NoData spans are left out so the list can be
// compared with the view's rows field for field.
std::vector<std::string> timelineRows(Station &s, const QString &from, const QString &to)
{
    std::vector<std::string> out;
    RangeQuery q;
    q.db = s.events.connection();
    q.dialect = s.events.dialect();
    q.line = s.line();
    q.unit = QStringLiteral("1");
    q.name = s.machines.name(1);
    q.fromText = from;
    q.toText = to;
    q.now = s.clock.wallTime();
    QString error;
    const auto tl = computeTimeline(q, &error);
    if (!tl) {
        ADD_FAILURE() << error.toStdString();
        return out;
    }
    for (const StateSpan &span : tl->spans)
        if (span.state != MachineState::NoData)
            out.push_back(QStringLiteral("%1|1|%2|%3|%4|%5")
                              .arg(s.line(), q.name, stateWord(span.state),
                                   span.start.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                   span.end.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                              .toStdString());
    return out;
}

// Parameterised on the backend, so each test runs once per database listed in the instantiation
// below.
class MachineStates : public testing::TestWithParam<Backend> {};

TEST_P(MachineStates, FollowTheTimelineCollectionAfterCollection)
{
    TestDatabase db(GetParam());
    QM_REQUIRE_DATABASE(db);
    SimStation t(1);
    t.station.config.databasePath = db.path();
    t.station.setLine(QStringLiteral("Prensas"));
    t.select({1});
    // Two collections, days apart; the second's events start after the first's stamp.
    t.network.unit(1)->logger = sim::encodeLoggerRecords(
        sim::makeActivityScript(QDateTime(QDate(2017, 3, 1), QTime(0, 0)), 3, 41));
    ASSERT_TRUE(Button3Click(t.station).ok());
    const auto afterFirst = viewRows(t.station);
    EXPECT_EQ(afterFirst, timelineRows(t.station, QStringLiteral("01/03/2017"), QStringLiteral("07/03/2017")));
    // Checked after the comparison because two empty lists would also compare equal and prove
    // nothing.
    ASSERT_FALSE(afterFirst.empty());

    // The clock moves past the second script's start before that collection, so the timeline's
    // present covers the new events.
    t.clock.setWallTime(QDateTime(QDate(2017, 3, 12), QTime(9, 0)));
    t.network.unit(1)->logger = sim::encodeLoggerRecords(
        sim::makeActivityScript(QDateTime(QDate(2017, 3, 8), QTime(0, 0)), 3, 42));
    ASSERT_TRUE(Button3Click(t.station).ok());
    // One range from the first collection's first day to the present gives the whole history the
    // view must match.
    const auto whole = timelineRows(t.station, QStringLiteral("01/03/2017"), QStringLiteral("12/03/2017"));
    EXPECT_EQ(viewRows(t.station), whole);
    // More rows than after the first collection shows the view kept the earlier spans and added
    // new ones, rather than replacing them.
    EXPECT_GT(whole.size(), afterFirst.size());

    // Nothing new: the same rows, none twice.
    ASSERT_TRUE(Button3Click(t.station).ok());
    EXPECT_EQ(viewRows(t.station), whole);
}

// The backend name is used in each instance's name, so a failure names its database.
INSTANTIATE_TEST_SUITE_P(Databases, MachineStates, testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         backendParamName);

} // namespace
} // namespace qm::test
