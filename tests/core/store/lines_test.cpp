// Several lines in one database, on both databases: units of the same address
// on two lines never meet; ids, large counters and dates come back as written;
// the sortable date key is the same on both and agrees with the walks.

#include "core/store/unit_rows.h"
#include "core/common/regional.h"
#include "core/device/logger_ops.h"
#include "core/store/fault_rows.h"
#include "core/collect/event_purge.h"
#include "core/store/event_table.h"
#include "core/store/tables.h"
#include "support/sim_station.h"
#include "support/test_database.h"

#include <QSqlError>
#include <QSqlQuery>

namespace qm::test {
namespace {

// One station of each line, both on the same database.
class TwoLines : public OnBothDatabases {
protected:
    // Both stations open the same database path and differ only in their line name, A or B, so
    // every separation these tests see comes from the line name.
    void SetUp() override
    {
        QM_REQUIRE_DATABASE(base);
        // The pairs hold pointers, so the loop sets up the fixture's own stations even though each
        // pair is copied.
        for (auto [st, line] : {std::pair{&a, "A"}, std::pair{&b, "B"}}) {
            st->station.config.databasePath = base.path();
            st->station.setLine(QString::fromLatin1(line));
            ASSERT_TRUE(st->station.db.open(base.path())) << st->station.db.lastError().toStdString();
            ASSERT_TRUE(st->station.events.open(base.path())) << st->station.events.lastError().toStdString();
        }
    }

    // `n` events of unit "1", a stop among them, and the unit's record.
    static void collect(Station &s, int n, const QString &name, const QByteArray &record)
    {
        // Builds n rows for unit "1" on one day, one second apart. Only the second row (i == 1) is
        // a Hoff, and it carries ContHor 11; the others are Hon.
        std::vector<EventRow> rows;
        for (int i = 0; i < n; ++i) {
            EventRow r;
            r.Endereco = QStringLiteral("1");
            r.NomeServo = name;
            r.DataLin = QStringLiteral("07/03/2017");
            r.kind = i == 1 ? EventKind::Hoff : EventKind::Hon;
            // The seconds are padded to two digits: 10:00:00, 10:00:01, and so on.
            r.time = QStringLiteral("10:00:%1").arg(i, 2, 10, QLatin1Char('0'));
            if (r.kind == EventKind::Hoff)
                r.ContHor = 10 + i;
            rows.push_back(r);
        }
        // The rows, no counter update and the record of address 1 go in one commit. An ASSERT in
        // this helper leaves only the helper, so the calling test goes on.
        ASSERT_TRUE(s.events.commit(rows, std::nullopt, LoggerRecord{1, record})) << s.events.lastError().toStdString();
    }

    // Built from GetParam(), the backend of this test instance, before SetUp runs.
    TestDatabase base{GetParam()};
    SimStation a, b;
};

// Both lines use address "1". A's count of 3 with no address filter shows that rowCount counts
// only its own line, although the table holds 5 rows.
TEST_P(TwoLines, TheSameAddressesNeverSeeEachOthersRows)
{
    Station &A = a.station, &B = b.station;
    collect(A, 3, QStringLiteral("Prensa A"), "AAA");
    collect(B, 2, QStringLiteral("Prensa B"), "BB");
    EXPECT_EQ(A.events.rowCount(QStringLiteral("1")), 3);
    EXPECT_EQ(B.events.rowCount(QStringLiteral("1")), 2);
    EXPECT_EQ(A.events.rowCount(), 3);
    EXPECT_EQ(A.events.loggerRecord(1).bytes, "AAA");
    EXPECT_EQ(B.events.loggerRecord(1).bytes, "BB");
    ASSERT_TRUE(B.events.newestEvents(QStringLiteral("1"), 10));
    EXPECT_EQ(B.events.newestEvents(QStringLiteral("1"), 10)->size(), 2u);

    // The piece count goes to this line's newest row of the unit only.
    bool updated = false;
    // A commit with only a counter update writes 77 to line A's newest row of the unit. The query
    // below has no line filter and finds exactly one nonzero counter, "A=77", so none of B's rows
    // was touched.
    ASSERT_TRUE(A.events.commit({},
                                CounterUpdate{QStringLiteral("1"), QStringLiteral("Prensa A"), 77,
                                              QStringLiteral("08/03/2017"), QStringLiteral("06:00:00")},
                                std::nullopt, &updated));
    EXPECT_TRUE(updated);
    QSqlQuery q(A.events.connection());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT Linha, Contador FROM tbHorimetro WHERE Contador <> 0 ORDER BY id")));
    QStringList counted;
    while (q.next())
        counted << q.value(0).toString() + "=" + q.value(1).toString();
    EXPECT_EQ(counted, QStringList{"A=77"});
    // A record cleared on one line stays on the other.
    ASSERT_TRUE(A.events.clearLoggerRecord(1));
    EXPECT_EQ(A.events.loggerRecord(1).state, StoredRecord::State::None);
    EXPECT_EQ(B.events.loggerRecord(1).bytes, "BB");

    // Machine rows: the same address holds a different name on each line. findByName on A does not
    // see B's "Solda B". Setting every reset date on A leaves B's row 1 null, and removing row 1
    // on A leaves B's 2 rows.
    MachineTable ga(A.db), gb(B.db);
    ASSERT_TRUE(ga.put(1, QStringLiteral("Prensa A")));
    ASSERT_TRUE(gb.put(1, QStringLiteral("Prensa B")));
    ASSERT_TRUE(gb.put(2, QStringLiteral("Solda B")));
    EXPECT_EQ(ga.find(1)->NomeServo, "Prensa A");
    EXPECT_EQ(gb.find(1)->NomeServo, "Prensa B");
    EXPECT_EQ(ga.findByName(QStringLiteral("Solda B")), std::nullopt);
    ASSERT_TRUE(ga.setParcResetAll(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5))));
    EXPECT_TRUE(gb.find(1)->ParcReset.isNull());
    ASSERT_TRUE(ga.remove(1));
    EXPECT_EQ(ga.count(), 0);
    EXPECT_EQ(gb.count(), 2);

    // Each line's faultRunStart(1) returns its own id. B's row was added after A's, and still
    // nextId after A's id finds nothing, so the walk stays within line A.
    FaultTable fa(A.db), fb(B.db);
    const QDateTime when(QDate(2024, 5, 6), QTime(7, 8, 9));
    const auto idA = fa.append(1, QStringLiteral("Prensa A"), when, QStringLiteral("Falha"));
    const auto idB = fb.append(1, QStringLiteral("Prensa B"), when, QStringLiteral("Falha"));
    ASSERT_TRUE(idA && idB);
    EXPECT_EQ(FaultRows(A.db).faultRunStart(1)->id, *idA);
    EXPECT_EQ(FaultRows(B.db).faultRunStart(1)->id, *idB);
    EXPECT_EQ(FaultRows(A.db).nextId(*idA), std::nullopt);
    QList<qint64> seen;
    ASSERT_TRUE(fb.forEach([&](const FaultRow &r) { seen << r.id; }));
    EXPECT_EQ(seen, QList<qint64>{*idB});
    ASSERT_TRUE(fa.removeAll());
    EXPECT_EQ(fa.count(), 0);
    EXPECT_EQ(fb.count(), 1);

    // Maintenance: the same address is enrolled on both lines. A's second rebuildDueList replaces
    // its due entry "Oleo A" with "Filtro A", while B keeps "Oleo B".
    MaintenanceTables ma(A.db), mb(B.db);
    ASSERT_TRUE(ma.enroll(1, QStringLiteral("Prensa A")));
    ASSERT_TRUE(mb.enroll(1, QStringLiteral("Prensa B"))) << mb.lastError().toStdString();
    ASSERT_TRUE(ma.addItem({0, 1, QStringLiteral("Oleo A"), 500, 0, 500}));
    ASSERT_TRUE(mb.addItem({0, 1, QStringLiteral("Oleo B"), 500, 0, 500}));
    ASSERT_TRUE(ma.rebuildDueList({{0, "1", "Prensa A", "Oleo A", 500, -1}}));
    ASSERT_TRUE(mb.rebuildDueList({{0, "1", "Prensa B", "Oleo B", 500, -2}}));
    ASSERT_TRUE(ma.rebuildDueList({{0, "1", "Prensa A", "Filtro A", 100, -3}}));
    // Lists the items of address 1 followed by the due entries, so both are compared in one check.
    auto items = [](MaintenanceTables &t) {
        QStringList n;
        t.forEachItem(1, [&](const MaintenanceItem &i) { n << i.Manutencao; });
        t.forEachDue([&](const DueItem &d) { n << d.NomeServo + " " + d.Manutencao; });
        return n;
    };
    EXPECT_EQ(items(ma), (QStringList{"Oleo A", "Prensa A Filtro A"}));
    EXPECT_EQ(items(mb), (QStringList{"Oleo B", "Prensa B Oleo B"}));
    // Removing A's unit leaves B's unit, its items and its due list as they were.
    ASSERT_TRUE(ma.removeUnit(1));
    EXPECT_EQ(ma.unit(1), std::nullopt);
    EXPECT_EQ(mb.unit(1)->NomeServo, "Prensa B");
    EXPECT_EQ(items(mb), (QStringList{"Oleo B", "Prensa B Oleo B"}));

    // Both lines are still listed: A's machine, fault and maintenance rows are gone, but its event
    // rows remain.
    EXPECT_EQ(linesInDatabase(A.db), (QStringList{"A", "B"}));
}

// purgeEventTable empties only A's events and shows W060; B keeps its 2 rows.
TEST_P(TwoLines, PurgingOneLineLeavesTheOther)
{
    collect(a.station, 3, QStringLiteral("Prensa A"), "AAA");
    collect(b.station, 2, QStringLiteral("Prensa B"), "BB");
    ASSERT_TRUE(FaultTable(b.station.db).append(1, QStringLiteral("Prensa B"), {}, QStringLiteral("Falha")));
    ASSERT_TRUE(MaintenanceTables(b.station.db).enroll(1, QStringLiteral("Prensa B")));

    a.op.answers = {Answer::Ok, Answer::Ok};
    EXPECT_EQ(purgeEventTable(a.station), PurgeResult::Purged);
    EXPECT_EQ(a.op.messages(), QStringList{kW060});
    EXPECT_EQ(a.station.events.rowCount(), 0);
    EXPECT_EQ(b.station.events.rowCount(), 2);

    // Every table of line A emptied; B's rows all stay. The logger clear that
    // follows is declined.
    ASSERT_TRUE(FaultTable(a.station.db).append(1, QStringLiteral("Prensa A"), {}, QStringLiteral("Falha")));
    ASSERT_TRUE(MaintenanceTables(a.station.db).enroll(1, QStringLiteral("Prensa A")));
    collect(a.station, 1, QStringLiteral("Prensa A"), "A");
    a.op.clear();
    a.op.answers = {Answer::Ok, Answer::Ok, Answer::Cancel};
    // The reset passed in always succeeds, so the outcome depends only on the answers given.
    const auto reset = [](Station &) { return true; };
    EXPECT_FALSE(btDelTabelasClick(a.station, reset));
    // After the purge of every table, the message list ends with W010. linesInDatabase on B's side
    // then lists only "B": a line with no rows left is not listed.
    EXPECT_EQ(a.op.messages(), (QStringList{kDelAllNotice, kAllTablesDeleted, kW010}));
    EXPECT_EQ(a.station.events.rowCount(), 0);
    EXPECT_EQ(FaultTable(a.station.db).count(), 0);
    EXPECT_EQ(MaintenanceTables(a.station.db).unit(1), std::nullopt);
    EXPECT_EQ(b.station.events.rowCount(), 2);
    EXPECT_EQ(FaultTable(b.station.db).count(), 1);
    EXPECT_TRUE(MaintenanceTables(b.station.db).unit(1).has_value());
    EXPECT_EQ(linesInDatabase(b.station.db), (QStringList{"B"}));
}

// Ids handed back by inserts are the rows' own ids, with other lines' rows
// taking ids in between.
TEST_P(TwoLines, InsertsReturnTheRowsIds)
{
    // Each round adds a B row before A's, so A's ids are not consecutive. The ids returned by
    // append and addItem must equal the ones forEach reads back, in the same order. A failed
    // insert shows as -1 in the comparison.
    FaultTable fa(a.station.db), fb(b.station.db);
    MaintenanceTables ma(a.station.db), mb(b.station.db);
    QList<qint64> faults, items;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(fb.append(2, QStringLiteral("B"), {}, QStringLiteral("ok")));
        ASSERT_TRUE(mb.addItem({0, 2, QStringLiteral("B"), 1, 0, 0}));
        faults << fa.append(2, QStringLiteral("A"), {}, QStringLiteral("Falha %1").arg(i)).value_or(-1);
        items << ma.addItem({0, 2, QStringLiteral("Item %1").arg(i), 1, 0, 0}).value_or(-1);
    }
    QList<qint64> faultRows, itemRows;
    ASSERT_TRUE(fa.forEach([&](const FaultRow &r) { faultRows << r.id; }));
    ASSERT_TRUE(ma.forEachItem(2, [&](const MaintenanceItem &r) { itemRows << r.id; }));
    EXPECT_EQ(faults, faultRows);
    EXPECT_EQ(items, itemRows);
    EXPECT_EQ(FaultRows(a.station.db).row(faults[1])->Estado_Servo.toString(), "Falha 1");
    // Removing the middle item by its returned id leaves items 0 and 2.
    ASSERT_TRUE(ma.removeItem(items[1]));
    itemRows.clear();
    ASSERT_TRUE(ma.forEachItem(2, [&](const MaintenanceItem &r) { itemRows << r.id; }));
    EXPECT_EQ(itemRows, (QList<qint64>{items[0], items[2]}));
}

// Counters past 2^31, and the dates the tables keep, come back as written.
TEST_P(TwoLines, LargeCountersAndDatesRoundTrip)
{
    Station &s = a.station;
    // big is 2147483648 + 12345 = 2147495993 and bigger is 2^40 + 7 = 1099511627783; both are past
    // the range of a 32-bit int.
    const qint64 big = (qint64(1) << 31) + 12345;
    const qint64 bigger = (qint64(1) << 40) + 7;
    EventRow r;
    r.Endereco = QStringLiteral("1");
    r.Contador = big;
    r.DataLin = QStringLiteral("07/03/2017");
    r.time = QStringLiteral("10:00:00");
    ASSERT_TRUE(s.events.commit({r}, std::nullopt)) << s.events.lastError().toStdString();
    ASSERT_TRUE(s.events.commit({}, CounterUpdate{QStringLiteral("1"), {}, bigger, {}, {}}))
        << s.events.lastError().toStdString();
    QSqlQuery q(s.events.connection());
    // The raw insert binds line A, so its row counts as A's.
    ASSERT_TRUE(q.prepare(QStringLiteral("INSERT INTO tbHorimetro (Linha, Endereco, Contador, Hoff, ContHor) "
                                         "VALUES (?, 1, ?, '10:00:01', ?)")));
    q.addBindValue(s.line());
    q.addBindValue(big);
    q.addBindValue(bigger);
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT Contador, ContHor FROM tbHorimetro ORDER BY id")));
    QList<qint64> values;
    while (q.next())
        values << q.value(0).toLongLong() << (q.value(1).isNull() ? -1 : q.value(1).toLongLong());
    // Trace: the first row was stored with Contador big, then the counter update set it to bigger;
    // it has no ContHor, which reads as -1. The raw row keeps Contador big and ContHor bigger.
    EXPECT_EQ(values, (QList<qint64>{bigger, -1, big, bigger}));

    // A leap-day timestamp two seconds before midnight must come back unchanged from setParcReset.
    const QDateTime reset(QDate(2024, 2, 29), QTime(23, 59, 58));
    MachineTable g(s.db);
    ASSERT_TRUE(g.put(5, QStringLiteral("Torno")));
    ASSERT_TRUE(g.setParcReset(5, reset));
    EXPECT_EQ(g.find(5)->ParcReset.toDateTime(), reset);

    // One fault has a time and one has a null QDateTime. In the raw rows Data_Tx and Hora_Tx both
    // equal the full timestamp. The text row shows the regional date and time.
    FaultTable f(s.db);
    const QDateTime seen(QDate(1999, 12, 31), QTime(0, 0, 1));
    const auto id = f.append(5, QStringLiteral("Torno"), seen, QStringLiteral("Falha"));
    ASSERT_TRUE(f.append(5, QStringLiteral("Torno"), {}, QStringLiteral("Falha")));
    std::vector<FaultRow> rows;
    ASSERT_TRUE(f.forEach([&](const FaultRow &r) { rows.push_back(r); }));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].Data_Tx, seen);
    EXPECT_EQ(rows[0].Hora_Tx, seen);
    EXPECT_FALSE(rows[1].Data_Tx.isValid());
    const auto text = FaultRows(s.db).row(*id);
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->readable);
    EXPECT_EQ(text->Data_Tx, regionalDate(seen.date()));
    EXPECT_EQ(text->Hora_Tx, regionalTime(seen.time()));
    // A listing from a day on takes the rows of that day.
    QList<qint64> since;
    ASSERT_TRUE(FaultRows(s.db).forEachSince(QDate(1999, 12, 31), [&](const FaultRowText &t) { since << t.id; }))
        << FaultRows(s.db).lastError().toStdString();
    // Only the dated fault is listed; the undated one is left out when a day is given.
    EXPECT_EQ(since, QList<qint64>{*id});
    // No day: the whole table.
    since.clear();
    ASSERT_TRUE(FaultRows(s.db).forEachSince(QDate(), [&](const FaultRowText &t) { since << t.id; }));
    EXPECT_EQ(since, (QList<qint64>{rows[0].id, rows[1].id}));
}

// The unit's rows and its record as the table holds them, for line A.
QStringList storedState(EventTable &t)
{
    // The query has no line filter, so rows of every line appear. Hon and Hoff are joined with no
    // space, so each row shows whichever time it holds. A failed query returns one "<error>" line,
    // which fails any comparison.
    QStringList out;
    QSqlQuery q(t.connection());
    if (!q.exec(QStringLiteral("SELECT Linha, Endereco, Hon, Hoff FROM tbHorimetro ORDER BY id")))
        return {QStringLiteral("<error> ") + q.lastError().text()};
    while (q.next())
        out << q.value(0).toString() + " " + q.value(1).toString() + " " + q.value(2).toString()
                   + q.value(3).toString();
    out << QStringLiteral("record ") + QString::fromLatin1(t.loggerRecord(1).bytes);
    return out;
}

// A collection whose record cannot be written stores none of its rows; once
// the cause is mended the same collection stores every row once.
TEST_P(TwoLines, AFailedCommitStoresNothingAndTheRetryStoresOnce)
{
    // before holds A's 2 rows, B's 1 row and A's record line, 4 lines in all.
    EventTable &t = a.station.events;
    collect(a.station, 2, QStringLiteral("Prensa A"), "AB");
    collect(b.station, 1, QStringLiteral("Prensa B"), "B");
    const QStringList before = storedState(t);
    ASSERT_EQ(before.size(), 4);

    QSqlQuery q(t.connection());
    // With tbColeta renamed the record cannot be written, and the commit must store none of its 3
    // rows either. The name is restored before the state is compared.
    ASSERT_TRUE(q.exec(QStringLiteral("ALTER TABLE tbColeta RENAME TO tbColetaFora")));
    std::vector<EventRow> rows(3);
    for (int i = 0; i < 3; ++i) {
        rows[size_t(i)].Endereco = QStringLiteral("1");
        // Times 11:00:00 to 11:00:02, one per row.
        rows[size_t(i)].time = QStringLiteral("11:00:0%1").arg(i);
    }
    EXPECT_FALSE(t.commit(rows, std::nullopt, LoggerRecord{1, "ABCDE"}));
    EXPECT_FALSE(t.lastError().isEmpty());
    ASSERT_TRUE(q.exec(QStringLiteral("ALTER TABLE tbColetaFora RENAME TO tbColeta")));
    EXPECT_EQ(storedState(t), before);

    // The retry stores the three rows once, after the earlier ones, and replaces A's record; B's
    // record stays "B".
    ASSERT_TRUE(t.commit(rows, std::nullopt, LoggerRecord{1, "ABCDE"})) << t.lastError().toStdString();
    EXPECT_EQ(storedState(t), (QStringList{"A 1 10:00:00", "A 1 10:00:01", "B 1 10:00:00", "A 1 11:00:00",
                                           "A 1 11:00:01", "A 1 11:00:02", "record ABCDE"}));
    EXPECT_EQ(b.station.events.loggerRecord(1).bytes, "B");
}

INSTANTIATE_TEST_SUITE_P(Db, TwoLines, testing::Values(Backend::SQLite, Backend::PostgreSQL), backendParamName);

// The server drops the connection just before the commit: nothing of the
// collection is stored, and after reconnecting it is stored once.
TEST(ServerConnectionLost, AtTheCommitNothingIsStoredAndTheRetryStoresOnce)
{
    // Runs on PostgreSQL only. The empty commit stores just the record "AB". pid identifies the
    // server process of this connection, and finish() releases the query before the commit.
    TestDatabase base(Backend::PostgreSQL);
    QM_REQUIRE_DATABASE(base);
    EventTable t;
    t.setLine(QStringLiteral("A"));
    ASSERT_TRUE(t.open(base.path())) << t.lastError().toStdString();
    ASSERT_TRUE(t.commit({}, std::nullopt, LoggerRecord{1, "AB"}));
    QSqlQuery q(t.connection());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT pg_backend_pid()")) && q.next());
    const qint64 pid = q.value(0).toLongLong();
    q.finish();

    EventRow r;
    r.Endereco = QStringLiteral("1");
    r.time = QStringLiteral("11:00:00");
    bool dropped = false;
    // The hook ends the connection once, from a separate admin connection, on the call made before
    // the commit; dropped stops any further call from doing it again.
    t.commitHook = [&](bool committed) {
        if (committed || dropped)
            return;
        ServerConnection admin;
        dropped = admin.exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid));
    };
    EXPECT_FALSE(t.commit({r, r}, std::nullopt, LoggerRecord{1, "ABCD"}));
    EXPECT_TRUE(dropped);
    // The hook is cleared so that the retry runs without dropping the connection.
    t.commitHook = nullptr;

    // Opening again finds the connection gone and makes it anew.
    ASSERT_TRUE(t.open(base.path())) << t.lastError().toStdString();
    EXPECT_EQ(storedState(t), QStringList{"record AB"});
    // Two identical rows are both stored, once each.
    ASSERT_TRUE(t.commit({r, r}, std::nullopt, LoggerRecord{1, "ABCD"})) << t.lastError().toStdString();
    EXPECT_EQ(storedState(t), (QStringList{"A 1 11:00:00", "A 1 11:00:00", "record ABCD"}));
}

// The sortable date key of each DataLin text, as the database computes it
// over stored rows (null: no key).
std::vector<QVariant> dateKeys(Database &db, const QStringList &texts)
{
    // Inserts each text as DataLin for a throwaway line 'k', then reads the dialect's key
    // expression over those rows in id order, so key i belongs to text i. On a failure it records
    // the failure and returns empty.
    std::vector<QVariant> keys;
    QSqlQuery q(db.connection());
    for (const QString &t : texts) {
        q.prepare(QStringLiteral("INSERT INTO tbHorimetro (Linha, Endereco, DataLin) VALUES ('k', 1, ?)"));
        q.addBindValue(t);
        if (!q.exec()) {
            ADD_FAILURE() << t.toStdString() << ": " << q.lastError().text().toStdString();
            return {};
        }
    }
    if (!q.exec(QStringLiteral("SELECT %1 FROM tbHorimetro WHERE Linha = 'k' ORDER BY id")
                    .arg(sqlDialect::dataLinKey(db.dialect())))) {
        ADD_FAILURE() << q.lastError().text().toStdString();
        return {};
    }
    while (q.next())
        keys.push_back(q.value(0));
    return keys;
}

TEST(DateKey, BothDatabasesAndTheWalksAgreeOnEveryText)
{
    const QStringList texts = {"31/02/2024", "29/02/2023", "29/02/2024", "00/01/2024", "1/2/2024",   "2024-01-02",
                               QString(),    "",           "31/12/9999", "01/13/2024", "ab/cd/efgh", "31/04/2024",
                               "01/01/0000", "01/01/0001", " 1/02/2024", "07/03/2017", "31/12/1999"};
    // What the key should be: the walks' date of a text written dd/MM/yyyy.
    std::vector<QVariant> want;
    // The expected key exists only for a text shaped dd/MM/yyyy, 10 characters with '/' at 2 and
    // 5, that parseDayFirstDate accepts. For example "07/03/2017" gives "20170307", while
    // "2024-01-02" gives null.
    for (const QString &t : texts) {
        const auto d = parseDayFirstDate(t);
        const bool dayFirst = t.size() == 10 && t[2] == QLatin1Char('/') && t[5] == QLatin1Char('/');
        want.push_back(d && dayFirst ? QVariant(d->toString(QStringLiteral("yyyyMMdd"))) : QVariant());
    }
    // One line per text, "text=key", for a readable difference.
    auto shown = [&](const std::vector<QVariant> &keys) {
        QStringList out;
        for (size_t i = 0; i < keys.size(); ++i)
            out << QStringLiteral("'%1'=%2").arg(texts.value(qsizetype(i)),
                                                 keys[i].isNull() ? QStringLiteral("NULL") : keys[i].toString());
        return out.join(QLatin1Char('\n')).toStdString();
    };

    TestDatabase lite(Backend::SQLite);
    Database l;
    ASSERT_TRUE(l.open(lite.path()));
    EXPECT_EQ(shown(dateKeys(l, texts)), shown(want)) << "SQLite";

    TestDatabase server(Backend::PostgreSQL);
    QM_REQUIRE_DATABASE(server);
    Database p;
    ASSERT_TRUE(p.open(server.path())) << p.lastError().toStdString();
    EXPECT_EQ(shown(dateKeys(p, texts)), shown(want)) << "PostgreSQL";
}

} // namespace
} // namespace qm::test
