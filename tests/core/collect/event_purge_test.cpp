// Emptying the tables, the database path, the log, and the lazy event grid
// model with its row colours.

#include "core/device/logger_ops.h"
#include "core/settings/database_path.h"
#include "core/settings/settings_file.h"
#include "core/store/event_model.h"
#include "core/collect/event_purge.h"
#include "core/store/tables.h"
#include "support/sim_station.h"
#include "support/test_database.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

namespace qm::test {
namespace {

using Shown = ScriptedOperator::Shown;

Shown msg(const QString &t)
{
    return {QStringLiteral("message"), t};
}
Shown ask(const QString &t)
{
    return {QStringLiteral("question"), t, true};
}

// Appends `n` event rows (one of each kind in turn) for unit `unit`.
void addEvents(Station &s, int n, const QString &unit = QStringLiteral("1"))
{
    ASSERT_TRUE(s.events.open(eventDatabasePath(s.config.databasePath, s.dir)));
    std::vector<EventRow> rows;
    for (int i = 0; i < n; ++i) {
        EventRow r;
        r.Endereco = unit;
        r.NomeServo = QStringLiteral("Maq");
        r.DataLin = QStringLiteral("07/03/2017");
        r.kind = EventKind(i % 4);
        r.time = QStringLiteral("10:00:%1").arg(i % 60, 2, 10, QLatin1Char('0'));
        if (r.kind == EventKind::Hoff)
            r.ContHor = i;
        rows.push_back(r);
    }
    ASSERT_TRUE(s.events.commit(rows, std::nullopt));
}

int count(Database &db, const char *table)
{
    QSqlQuery q(db.connection());
    return q.exec(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table)) && q.next() ? q.value(0).toInt() : -1;
}

// A value of the file, read on a connection of its own.
QVariant fileValue(const QString &path, qint64 id, const char *column)
{
    Database db;
    if (!db.open(path))
        return QStringLiteral("<unreadable>");
    QSqlQuery q(db.connection());
    q.prepare(QStringLiteral("SELECT %1 FROM tbHorimetro WHERE id = ?").arg(QLatin1String(column)));
    q.addBindValue(id);
    return q.exec() && q.next() ? q.value(0) : QVariant(QStringLiteral("<no row>"));
}

// A station whose events and tables are on the test's database.
class OnDatabase : public OnBothDatabases {
protected:
    void SetUp() override
    {
        QM_REQUIRE_DATABASE(base);
        t.station.config.databasePath = base.path();
        ASSERT_TRUE(t.station.db.open(base.path())) << t.station.db.lastError().toStdString();
    }
    TestDatabase base{GetParam()};
    SimStation t;
};

using PurgeEventTable = OnDatabase;

TEST_P(PurgeEventTable, AsksTwiceDeletesAndRestartsTheStopNumbering)
{
    addEvents(t.station, 10);
    t.station.device.decoder.OffEventCount = 7;
    t.op.answers = {Answer::Ok, Answer::Ok};
    EXPECT_EQ(purgeEventTable(t.station), PurgeResult::Purged);
    EXPECT_EQ(t.op.shown, (std::vector<Shown>{ask(kPurgeQuestion1), ask(kPurgeQuestion2), msg(kW060)}));
    EXPECT_EQ(t.station.events.rowCount(), 0);
    EXPECT_EQ(t.station.device.decoder.OffEventCount, 0);
}

TEST_P(PurgeEventTable, EmptyTableKeepsTheNumberingAndStillShowsW060)
{
    t.station.device.decoder.OffEventCount = 7;
    t.op.answers = {Answer::Ok, Answer::Ok};
    EXPECT_EQ(purgeEventTable(t.station), PurgeResult::Purged);
    EXPECT_EQ(t.op.messages(), QStringList{kW060});
    EXPECT_EQ(t.station.device.decoder.OffEventCount, 7);
}

TEST_P(PurgeEventTable, EitherCancelChangesNothing)
{
    addEvents(t.station, 4);
    for (int cancelAt = 0; cancelAt < 2; ++cancelAt) {
        t.op.clear();
        t.op.answers = {cancelAt == 0 ? Answer::Cancel : Answer::Ok, Answer::Cancel};
        EXPECT_EQ(purgeEventTable(t.station), PurgeResult::Cancelled);
        EXPECT_EQ(t.station.events.rowCount(), 4);
        EXPECT_TRUE(t.op.messages().isEmpty());
    }
}

TEST_P(PurgeEventTable, AnUnreachableDatabaseIsReportedNotPurged)
{
    // A file that is not there, or a port no server listens on.
    t.station.config.databasePath = GetParam() == Backend::SQLite
                                        ? QStringLiteral("/nonexistent/QM7305.sqlite")
                                        : QStringLiteral("postgresql://qm7305@127.0.0.1:1/qm7305");
    t.op.answers = {Answer::Ok, Answer::Ok};
    EXPECT_EQ(purgeEventTable(t.station), PurgeResult::Failed);
    EXPECT_EQ(t.op.messages(), QStringList{kE053});
}

INSTANTIATE_TEST_SUITE_P(Db, PurgeEventTable, testing::Values(Backend::SQLite, Backend::PostgreSQL), backendParamName);

struct AllTables : OnDatabase {
    void SetUp() override
    {
        OnDatabase::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        addEvents(t.station, 5);
        QSqlQuery q(t.station.db.connection());
        for (const char *sql : {"INSERT INTO Geral (Endereco, NomeServo) VALUES (1, 'Maq 1') "
                                "ON CONFLICT (Linha, Endereco) DO UPDATE SET NomeServo = excluded.NomeServo",
                                "INSERT INTO Manutencao (Endereco, NomeServo, TotOn) VALUES (1, 'Maq 1', 5)",
                                "INSERT INTO ManTempo (Endereco, Manutencao) VALUES (1, 'Oleo')",
                                "INSERT INTO ManTempo (Endereco, Manutencao) VALUES (2, 'Filtro')",
                                "INSERT INTO ManSinal (Endereco, Manutencao) VALUES ('1', 'Oleo')",
                                "INSERT INTO tbFalhas (Endereco, Estado_Servo) VALUES (1, 'Falha')"})
            ASSERT_TRUE(q.exec(QString::fromLatin1(sql))) << sql << q.lastError().text().toStdString();
    }
    int resets = 0;
    std::function<bool(Station &)> reset = [this](Station &s) {
        ++resets;
        EXPECT_TRUE(s.focusedOnBroadcast());
        return true;
    };
};

TEST_P(AllTables, EmptiesEveryTableButGeralThenResetsAndClearsEveryUnit)
{
    t.select({2});
    t.station.device.decoder.OffEventCount = 9;
    const int machines = count(t.station.db, "Geral");
    // The two questions, then the data-logger clear's own two.
    t.op.answers = {Answer::Ok, Answer::Ok, Answer::Cancel};
    EXPECT_FALSE(btDelTabelasClick(t.station, reset));
    EXPECT_EQ(t.op.shown, (std::vector<Shown>{msg(kDelAllNotice), ask(kDelAllQuestion1), ask(kDelAllQuestion2),
                                              msg(kAllTablesDeleted), msg(kW010), ask(kClearAllQuestion)}));
    EXPECT_EQ(t.station.events.rowCount(), 0);
    for (const char *table : {"Manutencao", "ManTempo", "ManSinal", "tbFalhas"})
        EXPECT_EQ(count(t.station.db, table), 0) << table;
    EXPECT_EQ(count(t.station.db, "Geral"), machines);
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(t.station.selection.SelectedText, QStringLiteral("0"));
    EXPECT_EQ(t.station.device.decoder.OffEventCount, 0);
}

TEST_P(AllTables, AFailureAtTheFourthTableStopsThereWithE010)
{
    // The fourth table out of reach for the command, back for the counts.
    QSqlQuery q(t.station.db.connection());
    ASSERT_TRUE(q.exec(QStringLiteral("ALTER TABLE ManSinal RENAME TO ManSinalFora")));
    t.op.answers = {Answer::Ok, Answer::Ok};
    EXPECT_FALSE(btDelTabelasClick(t.station, reset));
    ASSERT_TRUE(q.exec(QStringLiteral("ALTER TABLE ManSinalFora RENAME TO ManSinal")));
    EXPECT_EQ(t.op.messages(), (QStringList{kDelAllNotice, kE010}));
    EXPECT_EQ(t.station.events.rowCount(), 0);
    EXPECT_EQ(count(t.station.db, "Manutencao"), 0);
    EXPECT_EQ(count(t.station.db, "ManTempo"), 0);
    EXPECT_EQ(count(t.station.db, "ManSinal"), 1);
    EXPECT_EQ(count(t.station.db, "tbFalhas"), 1);
    EXPECT_EQ(resets, 0);
}

TEST_P(AllTables, EitherCancelChangesNothing)
{
    for (Answer second : {Answer::Cancel, Answer::Ok}) {
        t.op.answers = {second == Answer::Ok ? Answer::Ok : Answer::Cancel, Answer::Cancel};
        EXPECT_FALSE(btDelTabelasClick(t.station, reset));
        EXPECT_EQ(t.station.events.rowCount(), 5);
        EXPECT_EQ(count(t.station.db, "ManTempo"), 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Db, AllTables, testing::Values(Backend::SQLite, Backend::PostgreSQL), backendParamName);

TEST(DatabasePath, SavesThePathAndOpensTheEventTableThere)
{
    SimStation t;
    const QString other = t.tmp.filePath(QStringLiteral("outro.sqlite"));
    ASSERT_TRUE(QFile::copy(t.station.dir.databasePath(), other));
    t.op.answers = {Answer::Ok};
    t.op.inputs = {other};
    EXPECT_EQ(Button13Click(t.station), PathChange::Changed);
    EXPECT_EQ(t.op.shown, (std::vector<Shown>{{QStringLiteral("question"), kPathQuestion},
                                              {QStringLiteral("input"), kPathCaption + QStringLiteral("|") + kPathPrompt
                                                                            + QStringLiteral("|")}}));
    EXPECT_EQ(t.station.events.path(), other);
    EXPECT_EQ(settings::value(*readTextLines(t.station.dir.settingsPath()), QStringLiteral("Caminho")), other);
    EXPECT_EQ(t.text("Label1"), kPathLabel1);
    EXPECT_EQ(t.text("Edit1"), t.station.dir.databasePath());
    EXPECT_EQ(t.text("Label2"), kPathLabelNew);
    EXPECT_EQ(t.text("Edit2"), other);
}

TEST(DatabasePath, EmptyAnswerKeepsThePathAndAMissingFileIsE015)
{
    SimStation t;
    t.op.answers = {Answer::Ok};
    t.op.inputs = {std::nullopt};
    EXPECT_EQ(Button13Click(t.station), PathChange::Kept);
    EXPECT_EQ(t.op.messages(), QStringList{kW037});
    EXPECT_TRUE(t.station.config.databasePath.isEmpty());

    t.op.clear();
    t.op.answers = {Answer::Ok};
    t.op.inputs = {QStringLiteral("nenhum/QM7305.sqlite")};
    EXPECT_EQ(Button13Click(t.station), PathChange::ChangedNotOpened);
    EXPECT_EQ(t.op.messages(), QStringList{kE015});
    EXPECT_EQ(settings::value(*readTextLines(t.station.dir.settingsPath()), QStringLiteral("Caminho")),
              QStringLiteral("nenhum/QM7305.sqlite"));
    EXPECT_FALSE(t.station.events.isOpen());
}

TEST(DatabasePath, APasswordInAServerPathIsRefusedBeforeAnythingIsWritten)
{
    SimStation t;
    const QStringList before = *readTextLines(t.station.dir.settingsPath());
    const QString kept = settings::value(before, QStringLiteral("Caminho"));
    for (const QString &url : {QStringLiteral("postgresql://qm:secret@host/plant"),
                               QStringLiteral("postgresql://qm@host/plant?password=secret")}) {
        SCOPED_TRACE(url.toStdString());
        t.op.clear();
        t.op.answers = {Answer::Ok};
        t.op.inputs = {url};
        EXPECT_EQ(Button13Click(t.station), PathChange::Kept);
        EXPECT_EQ(t.op.messages(), QStringList{kPasswordInPath});
        EXPECT_EQ(*readTextLines(t.station.dir.settingsPath()), before);
        EXPECT_TRUE(t.station.config.databasePath.isEmpty());
        EXPECT_EQ(t.text("Label2"), kPathLabelOld);
        EXPECT_EQ(t.text("Edit2"), kept);
        EXPECT_FALSE(t.station.events.isOpen());
    }
    // A password an earlier version left in the file is not shown either.
    ASSERT_TRUE(settings::writeKey(t.station.dir.settingsPath(), QStringLiteral("Caminho"),
                                   QStringLiteral("postgresql://qm:secret@host/plant")));
    t.station.config.databasePath = QStringLiteral("postgresql://qm:secret@host/plant");
    t.op.clear();
    t.op.answers = {Answer::Ok};
    t.op.inputs = {std::nullopt};
    EXPECT_EQ(Button13Click(t.station), PathChange::Kept);
    EXPECT_EQ(t.text("Edit1"), QStringLiteral("postgresql://qm@host/plant"));
    EXPECT_EQ(t.text("Edit2"), QStringLiteral("postgresql://qm@host/plant"));
}

TEST(DatabasePath, RelativeAndNetworkPaths)
{
    const WorkDir dir{QStringLiteral("/opt/qm/dados")};
    EXPECT_EQ(eventDatabasePath(QStringLiteral("dados\\QM7305.sqlite"), dir),
              QStringLiteral("/opt/qm/dados/QM7305.sqlite"));
    EXPECT_EQ(eventDatabasePath(QStringLiteral("bd/QM.sqlite"), dir), QStringLiteral("/opt/qm/bd/QM.sqlite"));
    EXPECT_EQ(eventDatabasePath(QStringLiteral("/mnt/servidor/QM7305.sqlite"), dir),
              QStringLiteral("/mnt/servidor/QM7305.sqlite"));
}

TEST(DeleteLog, AsksThenEmptiesOrCreatesTheFile)
{
    SimStation t;
    ASSERT_TRUE(writeTextLines(t.station.dir.logPath(), {QStringLiteral("linha")}));
    t.op.answers = {Answer::Cancel};
    EXPECT_FALSE(Button15Click(t.station));
    EXPECT_EQ(t.logLines(), QStringList{QStringLiteral("linha")});
    EXPECT_EQ(t.op.shown, (std::vector<Shown>{ask(kLogClearQuestion)}));

    for (bool present : {true, false}) {
        if (!present)
            QFile::remove(t.station.dir.logPath());
        t.op.answers = {Answer::Ok};
        EXPECT_TRUE(Button15Click(t.station));
        QFile f(t.station.dir.logPath());
        EXPECT_TRUE(f.exists());
        EXPECT_EQ(f.size(), 0);
    }
}

TEST(EventCellColours, RulesApplyInOrderAndALaterOneWins)
{
    const QStringList cols = {"id",  "Endereco", "NomeServo", "Contador", "DATATX",  "HORATX",   "DataLin",
                              "Hon", "Hoff",     "HLinOn",    "HLinOff",  "ContHor", "HParStop", "HTotStop"};
    auto row = [](const QVariant &endereco, int kindColumn) {
        QVariantList r(14);
        r[0] = 1;
        r[1] = endereco;
        r[kindColumn] = QStringLiteral("10:00:00");
        return r;
    };
    const std::optional<unsigned> none;
    struct Case {
        const char *what;
        QVariantList row;
        int column;
        std::optional<unsigned> text, background;
        bool buttonFace;
    } cases[] = {
        {"Hon row keeps the grid's colours", row("1", 7), 2, none, none, false},
        {"Hoff row keeps the grid's colours", row("1", 8), 8, none, none, false},
        {"power-on row is light green", row("1", 9), 2, none, kRowLightGreen, false},
        {"its HLinOn cell has the button face", row("1", 9), 9, none, none, true},
        {"power-off row is orange", row("1", 10), 6, none, kRowOrange, false},
        {"its HLinOff cell has the button face", row("1", 10), 10, none, none, true},
        {"HParStop text is red on an orange row", row("1", 10), 12, kRowRed, kRowOrange, false},
        {"HTotStop text is red", row("1", 7), 13, kRowRed, none, false},
        {"Endereco 3 as text is sky blue on any row", row("3", 10), 1, none, kRowSkyBlue, false},
        {"Endereco 4 is yellow", row(4, 9), 1, none, kRowYellow, false},
        {"Endereco 3 leaves the other cells to the row", row("3", 9), 2, none, kRowLightGreen, false},
        {"Endereco 03 is numerically 3", row("03", 7), 1, none, kRowSkyBlue, false},
    };
    for (const Case &c : cases) {
        const CellColours got = eventCellColours(cols, c.row, c.column);
        EXPECT_EQ(got.text, c.text) << c.what;
        EXPECT_EQ(got.background, c.background) << c.what;
        EXPECT_EQ(got.buttonFace, c.buttonFace) << c.what;
    }
    // A row with HLinOn and another time set is not a power-on row.
    QVariantList mixed = row("1", 9);
    mixed[7] = QStringLiteral("09:00:00");
    EXPECT_EQ(eventCellColours(cols, mixed, 2).background, none);
}

// The ids of the rows in the model's window.
QList<qint64> windowIds(const EventTableModel &m)
{
    QList<qint64> ids;
    for (int r = 0; r < m.rowCount(); ++r)
        ids << m.data(m.index(r, 0)).toLongLong();
    return ids;
}

TEST(EventTableModel, AWindowPlacedByIdThatRowsMoveAndSeesOnlyItsSnapshot)
{
    SimStation t;
    addEvents(t.station, 1000);
    // Gaps in the ids, as deletions leave them; the first and last rows gone too.
    QSqlQuery q(t.station.events.connection());
    ASSERT_TRUE(q.exec(QStringLiteral("DELETE FROM tbHorimetro WHERE id % 10 = 0 OR id IN (1, 999)")));
    EventTableModel m;
    ASSERT_TRUE(m.open(t.station.dir.databasePath()));
    EXPECT_EQ(m.rowCount(), 0);
    EXPECT_EQ(m.windowsRead(), 0);
    m.setWindowRows(5);
    EXPECT_EQ(m.windowsRead(), 0);
    ASSERT_TRUE(m.refresh());
    EXPECT_EQ(m.columnNames().first(), QStringLiteral("id"));
    EXPECT_EQ(m.minId(), 2);
    EXPECT_EQ(m.maxId(), 998);
    EXPECT_EQ(m.lastTopId(), 994);
    EXPECT_EQ(windowIds(m), (QList<qint64>{2, 3, 4, 5, 6}));
    EXPECT_TRUE(m.atStart());
    EXPECT_FALSE(m.atEnd());

    struct Move {
        const char *what;
        std::function<bool()> move;
        QList<qint64> ids;
    };
    const std::vector<Move> moves = {
        {"one row down", [&] { return m.scrollBy(1); }, {3, 4, 5, 6, 7}},
        {"a window down, over a gap", [&] { return m.scrollBy(5); }, {8, 9, 11, 12, 13}},
        {"into a gap: the next row", [&] { return m.scrollTo(500); }, {501, 502, 503, 504, 505}},
        {"up over the gap", [&] { return m.scrollBy(-2); }, {498, 499, 501, 502, 503}},
        {"far down, beyond the window", [&] { return m.scrollBy(9); }, {508, 509, 511, 512, 513}},
        {"past the end: the newest rows", [&] { return m.scrollBy(100000); }, {994, 995, 996, 997, 998}},
        {"near the end: still a full window", [&] { return m.scrollTo(996); }, {994, 995, 996, 997, 998}},
        {"past the start", [&] { return m.scrollBy(-100000); }, {2, 3, 4, 5, 6}},
        {"to the end", [&] { return m.scrollToEnd(); }, {994, 995, 996, 997, 998}},
        {"before the first id", [&] { return m.scrollTo(-7); }, {2, 3, 4, 5, 6}},
    };
    for (const Move &mv : moves) {
        ASSERT_TRUE(mv.move()) << mv.what;
        EXPECT_EQ(windowIds(m), mv.ids) << mv.what;
    }
    // Each row's values come with it.
    ASSERT_TRUE(m.scrollTo(700));
    EXPECT_EQ(m.rowValues(2).first().toLongLong(), 703);
    EXPECT_TRUE(m.rowValues(5).isEmpty());

    // Rows written after the refresh wait for the next one; a window at the
    // end follows the end, one elsewhere stays.
    ASSERT_TRUE(m.scrollToEnd());
    addEvents(t.station, 3);
    ASSERT_TRUE(m.scrollBy(1));
    EXPECT_TRUE(m.atEnd());
    EXPECT_EQ(windowIds(m), (QList<qint64>{994, 995, 996, 997, 998}));
    EXPECT_TRUE(m.changed());
    ASSERT_TRUE(m.refresh());
    EXPECT_FALSE(m.changed());
    EXPECT_EQ(windowIds(m), (QList<qint64>{997, 998, 1001, 1002, 1003}));
    ASSERT_TRUE(m.scrollTo(2));
    addEvents(t.station, 1);
    ASSERT_TRUE(m.refresh());
    EXPECT_EQ(windowIds(m), (QList<qint64>{2, 3, 4, 5, 6}));
    // A larger window reads again where it is.
    m.setWindowRows(12);
    EXPECT_EQ(windowIds(m), (QList<qint64>{2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14}));
}

TEST(EventTableModel, AnEditIsInTheFileAtOnceWhateverFollows)
{
    SimStation t;
    addEvents(t.station, 4);
    const QString file = t.station.dir.databasePath();
    EventTableModel m;
    ASSERT_TRUE(m.open(file));
    ASSERT_TRUE(m.refresh());
    const int nome = int(m.columnNames().indexOf(QStringLiteral("NomeServo")));
    const int contador = int(m.columnNames().indexOf(QStringLiteral("Contador")));
    const int hon = int(m.columnNames().indexOf(QStringLiteral("Hon")));
    EXPECT_FALSE(m.flags(m.index(0, 0)).testFlag(Qt::ItemIsEditable));
    ASSERT_TRUE(m.setData(m.index(1, nome), QStringLiteral("Prensa'; DROP TABLE tbHorimetro; --")));
    ASSERT_TRUE(m.setData(m.index(1, contador), QStringLiteral("42")));
    ASSERT_TRUE(m.setData(m.index(0, hon), QString()));
    EXPECT_EQ(fileValue(file, 2, "NomeServo"), QVariant(QStringLiteral("Prensa'; DROP TABLE tbHorimetro; --")));
    EXPECT_EQ(fileValue(file, 2, "Contador").toLongLong(), 42);
    EXPECT_TRUE(fileValue(file, 1, "Hon").isNull());
    // Closing and reopening (the column-sizing box) keeps it.
    ASSERT_TRUE(m.open(file));
    ASSERT_TRUE(m.refresh());
    EXPECT_EQ(m.data(m.index(1, nome)), QVariant(QStringLiteral("Prensa'; DROP TABLE tbHorimetro; --")));
    // A path change leaves it in the old file.
    const QString other = t.tmp.filePath(QStringLiteral("outro.sqlite"));
    ASSERT_TRUE(QFile::copy(file, other));
    t.op.answers = {Answer::Ok};
    t.op.inputs = {other};
    ASSERT_EQ(Button13Click(t.station), PathChange::Changed);
    EXPECT_EQ(fileValue(file, 2, "Contador").toLongLong(), 42);
}

TEST(EventTableModel, RemovesARowFromTheFile)
{
    SimStation t;
    addEvents(t.station, 3);
    EventTableModel m;
    ASSERT_TRUE(m.open(t.station.dir.databasePath()));
    ASSERT_TRUE(m.refresh());
    ASSERT_TRUE(m.removeRows(1, 1));
    EXPECT_EQ(m.rowCount(), 2);
    EXPECT_EQ(m.data(m.index(1, 0)).toLongLong(), 3);
    EXPECT_EQ(t.station.events.rowCount(), 2);
}

TEST(EventTableModel, AFileWithoutTheTableDoesNotOpen)
{
    SimStation t;
    ASSERT_TRUE(t.station.events.open(t.station.dir.databasePath()));
    ASSERT_TRUE(QSqlQuery(t.station.events.connection()).exec(QStringLiteral("DROP TABLE tbHorimetro")));
    EventTableModel m;
    EXPECT_FALSE(m.open(t.station.dir.databasePath()));
    EXPECT_FALSE(m.isOpen());
    EXPECT_FALSE(m.open(t.tmp.filePath(QStringLiteral("nada.sqlite"))));
}

} // namespace
} // namespace qm::test
