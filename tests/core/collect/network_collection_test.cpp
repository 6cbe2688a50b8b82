// A collection into a plant's database over the network: a unit is told to
// drop its events only after its rows are committed on the server, and a
// connection lost at any step leaves every event in the unit or stored, never
// both and never twice.

#include "core/collect/collection.h"
#include "core/collect/event_rows.h"
#include "core/settings/database_path.h"
#include "core/store/tables.h"
#include "sim/activity_script.h"
#include "support/sim_station.h"
#include "support/stored_events.h"
#include "support/test_database.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace qm::test {
namespace {

const QDateTime kStart(QDate(2026, 3, 2), QTime(0, 0));

std::vector<std::string> expectedEvents(const std::map<int, std::vector<sim::ActivityEvent>> &scripts)
{
    std::vector<std::string> out;
    for (const auto &[address, script] : scripts)
        appendScriptEvents(out, address, script);
    std::sort(out.begin(), out.end());
    return out;
}

// The server process serving the station's connection.
qint64 backendOf(Station &s)
{
    QSqlQuery q(s.events.connection());
    return q.exec(QStringLiteral("SELECT pg_backend_pid()")) && q.next() ? q.value(0).toLongLong() : 0;
}

// Ends that server process and waits until it is gone: to the station, the
// server dropped the connection.
void dropConnection(qint64 pid)
{
    ServerConnection admin;
    QSqlQuery q(admin.db());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT pg_terminate_backend(%1, 10000)").arg(pid)) && q.next()
                && q.value(0).toBool())
        << q.lastError().text().toStdString();
}

enum class Drop { BeforeCommit, AfterCommit };

class ConnectionDropped : public testing::TestWithParam<Drop> {};

// The connection is lost in the middle of the first unit's commit, or just
// after it: the run goes on or ends as with a local file that refuses, and the
// next collection, on a new connection, stores what is missing, once.
TEST_P(ConnectionDropped, EveryEventIsStoredOnceAfterTheServerComesBack)
{
    TestDatabase db(Backend::PostgreSQL);
    QM_REQUIRE_DATABASE(db);
    SimStation t(2);
    t.station.config.databasePath = db.path();
    t.station.setLine(QStringLiteral("Prensas"));
    std::map<int, std::vector<sim::ActivityEvent>> scripts{{1, sim::makeActivityScript(kStart, 2, 71)},
                                                            {2, sim::makeActivityScript(kStart, 2, 72)}};
    for (const auto &[address, script] : scripts)
        t.network.unit(address)->logger = sim::encodeLoggerRecords(script);
    t.select({1, 2});
    ASSERT_TRUE(t.station.events.open(db.path())) << t.station.events.lastError().toStdString();
    const qint64 pid = backendOf(t.station);
    ASSERT_NE(pid, 0);
    const bool afterCommit = GetParam() == Drop::AfterCommit;
    int commits = 0;
    t.station.events.commitHook = [&](bool committed) {
        if (committed == afterCommit && ++commits == 1)
            dropConnection(pid);
    };

    const CollectionReport first = Button3Click(t.station);
    ASSERT_EQ(first.units.size(), 2u);
    if (afterCommit) {
        // Stored and acknowledged; the record of the stored bytes could not be
        // cleared on the lost connection, and the second unit reconnected.
        EXPECT_EQ(first.units[0].result, UnitResult::Collected);
        EXPECT_EQ(first.units[1].result, UnitResult::Collected);
        EXPECT_TRUE(t.network.unit(1)->logger.isEmpty());
        EXPECT_TRUE(t.network.unit(2)->logger.isEmpty());
        EXPECT_EQ(t.logLines().filter(QStringLiteral("Falha ao registrar o download")).size(), 1);
    } else {
        EXPECT_EQ(first.units[0].result, UnitResult::NotStored);
        EXPECT_EQ(first.units[1].result, UnitResult::Skipped);
        EXPECT_EQ(t.network.unit(1)->logger, sim::encodeLoggerRecords(scripts[1])) << "kept in the unit";
        EXPECT_EQ(t.network.unit(2)->logger, sim::encodeLoggerRecords(scripts[2]));
        EXPECT_EQ(t.logLines().filter(QStringLiteral("Falha ao gravar no banco de dados, dados mantidos no servo")).size(),
                  1);
        EXPECT_TRUE(storedEvents(t.station).empty());
    }

    // New events since, and a collection on a connection made again.
    t.station.events.commitHook = nullptr;
    std::map<int, std::vector<sim::ActivityEvent>> later{{1, sim::makeActivityScript(kStart.addDays(3), 1, 73)}};
    t.network.unit(1)->logger += sim::encodeLoggerRecords(later[1]);
    const CollectionReport second = Button3Click(t.station);
    EXPECT_TRUE(second.ok());
    scripts[1].insert(scripts[1].end(), later[1].begin(), later[1].end());
    EXPECT_EQ(storedEvents(t.station), expectedEvents(scripts));
    EXPECT_TRUE(t.network.unit(1)->logger.isEmpty());
    EXPECT_EQ(t.station.events.loggerRecord(1).state, StoredRecord::State::None);
}

INSTANTIATE_TEST_SUITE_P(Steps, ConnectionDropped, testing::Values(Drop::BeforeCommit, Drop::AfterCommit),
                         [](const auto &info) {
                             return std::string(info.param == Drop::BeforeCommit ? "BeforeCommit" : "AfterCommit");
                         });

// No server where the path points: nothing stored, nothing acknowledged, and
// the operator told so, as with a database file that cannot be opened.
TEST(ServerDatabase, AServerThatCannotBeReachedKeepsTheEventsInTheUnits)
{
    SimStation t(2);
    // Port 9 (discard) on this machine: nothing listens there.
    t.station.config.databasePath = QStringLiteral("postgresql://qm7305@127.0.0.1:9/qm7305?connect_timeout=2");
    const auto script = sim::makeActivityScript(kStart, 1, 74);
    t.network.unit(1)->logger = sim::encodeLoggerRecords(script);
    t.network.unit(2)->logger = sim::encodeLoggerRecords(script);
    t.select({1, 2});
    const CollectionReport r = Button3Click(t.station);
    ASSERT_EQ(r.units.size(), 2u);
    EXPECT_EQ(r.units[0].result, UnitResult::NotStored);
    EXPECT_EQ(r.units[1].result, UnitResult::Skipped);
    EXPECT_EQ(t.network.unit(1)->logger, sim::encodeLoggerRecords(script));
    EXPECT_EQ(t.network.unit(2)->logger, sim::encodeLoggerRecords(script));
    EXPECT_EQ(t.op.messages().last(), QStringLiteral("Coleta interrompida. Colete novamente os servos: 1, 2"));
}

// A server that takes the connection and never answers (a hung PostgreSQL) is
// waited for once per collection, within the connect timeout the path sets;
// then the run ends as with one that cannot be reached.
TEST(ServerDatabase, AServerThatNeverAnswersIsWaitedForOnce)
{
    QTcpServer hung;
    ASSERT_TRUE(hung.listen(QHostAddress::LocalHost)) << hung.errorString().toStdString();
    SimStation t(2);
    t.station.config.databasePath =
        QStringLiteral("postgresql://qm7305@127.0.0.1:%1/qm7305?connect_timeout=1").arg(hung.serverPort());
    const auto script = sim::makeActivityScript(kStart, 1, 75);
    t.network.unit(1)->logger = sim::encodeLoggerRecords(script);
    t.select({1, 2});
    const CollectionReport r = RunCollection(t.station);
    ASSERT_EQ(r.units.size(), 2u);
    EXPECT_EQ(r.units[0].result, UnitResult::NotStored);
    EXPECT_EQ(r.units[1].result, UnitResult::Skipped);
    EXPECT_EQ(t.network.unit(1)->logger, sim::encodeLoggerRecords(script));
    // One message per kind of row the table could not take (in the order of
    // the unit's first event of each), then the run's end.
    EXPECT_EQ(t.op.messages(),
              (QStringList{kE050, kE048, kE049, kE051, "Coleta interrompida. Colete novamente os servos: 1, 2"}));
    // The connections the kernel took for the server while the collection ran.
    int connections = 0;
    hung.waitForNewConnection(0);
    while (QTcpSocket *c = hung.nextPendingConnection()) {
        ++connections;
        delete c;
    }
    EXPECT_EQ(connections, 1);
}

// Two lines with the same addresses in one database: each station stores,
// reads and acknowledges by its own line only.
TEST(ServerDatabase, TwoLinesWithTheSameAddressesKeepTheirOwnEvents)
{
    TestDatabase db(Backend::PostgreSQL);
    QM_REQUIRE_DATABASE(db);
    SimStation a(2), b(2);
    std::map<int, std::vector<sim::ActivityEvent>> scriptsA, scriptsB;
    for (int address : {1, 2}) {
        scriptsA[address] = sim::makeActivityScript(kStart, 2, uint32_t(80 + address));
        scriptsB[address] = sim::makeActivityScript(kStart, 2, uint32_t(90 + address));
        a.network.unit(address)->logger = sim::encodeLoggerRecords(scriptsA[address]);
        b.network.unit(address)->logger = sim::encodeLoggerRecords(scriptsB[address]);
    }
    a.station.config.databasePath = b.station.config.databasePath = db.path();
    a.station.setLine(QStringLiteral("A"));
    b.station.setLine(QStringLiteral("B"));
    a.select({1, 2});
    b.select({1, 2});
    EXPECT_TRUE(Button3Click(a.station).ok());
    EXPECT_TRUE(Button3Click(b.station).ok());
    EXPECT_EQ(storedEvents(a.station), expectedEvents(scriptsA));
    EXPECT_EQ(storedEvents(b.station), expectedEvents(scriptsB));
    // Again: nothing new on either line, nothing stored twice.
    EXPECT_TRUE(Button3Click(a.station).ok());
    EXPECT_EQ(storedEvents(a.station), expectedEvents(scriptsA));
    EXPECT_EQ(storedEvents(b.station), expectedEvents(scriptsB));
}

// "Caminho BD" to a server moves every table there, and back again.
TEST(ServerDatabase, ThePathToAServerTakesEveryTable)
{
    TestDatabase db(Backend::PostgreSQL);
    QM_REQUIRE_DATABASE(db);
    SimStation t(1);
    ASSERT_TRUE(t.station.db.open(t.station.dir.databasePath()));
    EXPECT_EQ(setDatabasePath(t.station, db.path()), PathChange::Changed);
    EXPECT_EQ(t.station.db.dialect(), Dialect::PostgreSQL);
    EXPECT_EQ(t.station.events.dialect(), Dialect::PostgreSQL);
    EXPECT_TRUE(MachineTable(t.station.db).put(1, QStringLiteral("No servidor")));
    EXPECT_EQ(MachineTable(t.station.db).find(1)->NomeServo, QStringLiteral("No servidor"));
    EXPECT_EQ(setDatabasePath(t.station, QString()), PathChange::Changed);
    EXPECT_EQ(t.station.db.dialect(), Dialect::SQLite);
    EXPECT_EQ(t.station.db.path(), t.station.dir.databasePath());
    const auto local = MachineTable(t.station.db).find(1);
    EXPECT_TRUE(!local || local->NomeServo != QStringLiteral("No servidor")) << "the file never had the server's name";
    EXPECT_TRUE(t.op.messages().isEmpty());
}

} // namespace
} // namespace qm::test
