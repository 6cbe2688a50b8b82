// The table access layer: values round-trip, text stays data, rows come in
// table order, on both databases.

#include "core/store/tables.h"
#include "support/sim_station.h"
#include "support/test_database.h"

#include <QSqlQuery>

namespace qm::test {
namespace {

class Tables : public OnBothDatabases {
protected:
    void SetUp() override
    {
        QM_REQUIRE_DATABASE(base);
        ASSERT_TRUE(db().open(base.path())) << db().lastError().toStdString();
    }
    TestDatabase base{GetParam()};
    Database database;
    Database &db() { return database; }
};

TEST(WorkDirTables, AFreshWorkingDirectoryHasTheListsMachinesInGeral)
{
    SimStation st;
    Database db;
    ASSERT_TRUE(db.open(st.station.dir.databasePath()));
    const QStringList list = readTextLines(st.station.dir.machineListPath()).value_or(QStringList{});
    ASSERT_GT(list.size(), 1);
    QStringList rows;
    MachineTable(db).forEach([&](const MachineRow &r) { rows << list.value(r.Endereco) + "=" + r.NomeServo; });
    QStringList expected;
    for (const QString &name : list.mid(1))
        expected << name + "=" + name;
    EXPECT_EQ(rows, expected);
}

TEST_P(Tables, MachineRowsAndQuotesInNames)
{
    QSqlQuery(db().connection()).exec(QStringLiteral("DELETE FROM Geral"));
    MachineTable t(db());
    const QString hostile = QStringLiteral("Prensa'); DROP TABLE Geral; --");
    ASSERT_TRUE(t.put(2, hostile));
    ASSERT_TRUE(t.put(1, QStringLiteral("prensa")));
    ASSERT_TRUE(t.put(3, QStringLiteral("Prensa")));
    EXPECT_EQ(t.findByName(hostile), 2);
    EXPECT_EQ(t.findByName(QStringLiteral("Prensa")), 3); // letter case counts
    EXPECT_EQ(t.findByName(QStringLiteral("Solda")), std::nullopt);
    EXPECT_TRUE(t.lastError().isEmpty());

    const QDateTime reset(QDate(2017, 3, 7), QTime(14, 30, 9));
    ASSERT_TRUE(t.setParcReset(3, reset));
    // SQLite hands back the stored text, PostgreSQL a timestamp: the same moment.
    EXPECT_EQ(t.find(3)->ParcReset.toDateTime(), reset);
    EXPECT_TRUE(t.find(1)->ParcReset.isNull());

    ASSERT_TRUE(t.remove(2));
    QList<int> order;
    t.forEach([&](const MachineRow &r) { order << r.Endereco; });
    EXPECT_EQ(order, QList<int>({1, 3}));
}

TEST_P(Tables, ClosedDatabaseFailsWithAReason)
{
    db().close();
    MachineTable t(db());
    EXPECT_FALSE(t.put(1, QStringLiteral("x")));
    EXPECT_EQ(t.lastError(), "banco de dados fechado");
    EXPECT_FALSE(MaintenanceTables(db()).rebuildDueList({}));
}

TEST_P(Tables, FaultRowsArePagedInTableOrder)
{
    FaultTable t(db());
    const QDateTime when(QDate(2017, 3, 7), QTime(14, 30, 9));
    QList<qint64> ids;
    for (int a = 1; a <= 5; ++a)
        ids << t.append(a, QStringLiteral("M%1").arg(a), when.addSecs(a), QStringLiteral("Falha")).value_or(-1);
    ASSERT_TRUE(t.setNote(ids[1], QStringLiteral("correia")));
    EXPECT_EQ(t.count(), 5);

    QList<FaultRow> page;
    ASSERT_TRUE(t.forEach([&](const FaultRow &r) { page << r; }, 1, 2));
    ASSERT_EQ(page.size(), 2);
    EXPECT_EQ(page[0].id, ids[1]);
    EXPECT_EQ(page[0].Endereco, 2);
    EXPECT_EQ(page[0].Data_Tx, when.addSecs(2));
    EXPECT_EQ(page[0].Motivo_Falha.toString(), "correia");
    EXPECT_TRUE(page[1].Motivo_Falha.isNull());

    // No limit: every row to the end (a bound as large as the key allows).
    QList<qint64> all;
    ASSERT_TRUE(t.forEach([&](const FaultRow &r) { all << r.id; }, 3)) << t.lastError().toStdString();
    EXPECT_EQ(all, ids.mid(3));

    ASSERT_TRUE(t.removeAll());
    EXPECT_EQ(t.count(), 0);
}

TEST_P(Tables, MaintenanceUnitsItemsAndDueList)
{
    MaintenanceTables t(db());
    ASSERT_TRUE(t.enroll(12, QStringLiteral("Torno")));
    ASSERT_TRUE(t.enroll(13, QStringLiteral("Solda")));
    MaintenanceUnit u = *t.unit(12);
    u.TotOn = 1234.567;
    u.PrevOn = 12.5;
    ASSERT_TRUE(t.saveTotals(u));
    EXPECT_DOUBLE_EQ(t.unit(12)->TotOn, 1234.567);

    MaintenanceItem oil{0, 12, QStringLiteral("Oleo"), 500, 1000, 265.43};
    oil.id = t.addItem(oil).value_or(-1);
    ASSERT_TRUE(t.addItem({0, 13, QStringLiteral("Eletrodo"), 50, 0, 10}));
    ASSERT_TRUE(t.addItem({0, std::nullopt, QStringLiteral("Solta"), 1, 0, 0}));
    oil.TempoRes = -2.5;
    ASSERT_TRUE(t.saveItem(oil));

    auto names = [&](std::optional<int> address) {
        QStringList n;
        t.forEachItem(address, [&](const MaintenanceItem &i) {
            n << i.Manutencao + "=" + (i.TempoRes ? QString::number(*i.TempoRes) : QStringLiteral("null"));
        });
        return n;
    };
    EXPECT_EQ(names(12), QStringList{"Oleo=-2.5"});
    EXPECT_EQ(names(std::nullopt), QStringList{"Solta=0"});

    ASSERT_TRUE(t.removeUnit(13));
    EXPECT_EQ(t.unit(13), std::nullopt);
    EXPECT_EQ(names(13), QStringList());

    ASSERT_TRUE(t.rebuildDueList({{0, "12", "Torno", "Oleo", 1000, -2.5}, {0, "12", "Torno", "Filtro", 0, 0}}));
    ASSERT_TRUE(t.rebuildDueList({{0, "12", "Torno", "Oleo", 1000, -2.5}}));
    QStringList due;
    t.forEachDue([&](const DueItem &d) { due << d.Endereco + " " + d.Manutencao; });
    EXPECT_EQ(due, QStringList{"12 Oleo"});
}

INSTANTIATE_TEST_SUITE_P(Db, Tables, testing::Values(Backend::SQLite, Backend::PostgreSQL), backendParamName);

} // namespace
} // namespace qm::test
