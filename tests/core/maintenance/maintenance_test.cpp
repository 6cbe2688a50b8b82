// Maintenance plans and the due list: the hours left, the item commands in one
// transaction each, and "Relatorio Todos" against simulated units.

#include "core/device/counter_ops.h"
#include "core/maintenance/due_list.h"
#include "core/maintenance/maintenance_plans.h"
#include "core/store/tables.h"
#include "support/sim_station.h"
#include "support/test_database.h"

#include <QFile>
#include <QSqlQuery>
#include <memory>

namespace qm::test {
namespace {

// periodo and tempoIni may be null. left and state are the expected remaining hours and item state
// for the given total on-time.
struct RemainingCase {
    std::optional<double> periodo, tempoIni;
    double totOn;
    double left;
    ItemState state;
};

TEST(RemainingHours, TruncatedTowardZeroToHundredths)
{
    // Remaining is tempoIni + periodo - totOn, cut toward zero at the hundredth. For example,
    // 1200.5 + 500 - 1650.257 = 50.243 becomes 50.24, and 100 - 100.567 = -0.567 becomes -0.56,
    // not -0.57.
    const RemainingCase cases[] = {
        {500, 1200.5, 1650.257, 50.24, ItemState::Normal},
        {100, 0, 100.567, -0.56, ItemState::Due},
        {100, 0, 99.991, 0, ItemState::Due},      // 0.009 h left is due
        {100, 0, 100, 0, ItemState::Due},         // exactly 0
        {100, 0, 112.5, -12.5, ItemState::Due},   // overdue by 12.5 h
        {200, 1000, 1200.004, 0, ItemState::Due}, // -0.004: no negative zero
        {100, 0, 100.71, -0.71, ItemState::Due},  // binary noise keeps its hundredth
        {100, 0, 99.5, 0.5, ItemState::DueSoon},  // within 10 % of the period
        {100, 0, 90, 10, ItemState::DueSoon},
        {100, 0, 89.99, 10.01, ItemState::Normal},
        {std::nullopt, std::nullopt, 5, -5, ItemState::Due}, // nulls count as 0
    };
    for (const RemainingCase &c : cases) {
        const double r = remainingHours(c.periodo, c.tempoIni, c.totOn);
        EXPECT_EQ(r, c.left) << c.totOn;
        // -0.0 == 0 holds, so EXPECT_EQ alone would not catch a negative zero. The sign bit is
        // checked separately.
        EXPECT_FALSE(std::signbit(r) && r == 0) << c.totOn;
        // The state comes from an item carrying the computed remaining. At or below 0 it is Due.
        // Up to 10 % of the period (10 h for 100) it is DueSoon, so 10 is DueSoon and 10.01 is
        // Normal.
        EXPECT_EQ(itemState({0, 1, QStringLiteral("x"), c.periodo, c.tempoIni, r}), c.state) << c.totOn;
    }
    // An item whose remaining was never computed counts as Normal.
    EXPECT_EQ(itemState({0, 1, QStringLiteral("x"), 100, 0, std::nullopt}), ItemState::Normal);
}

// A station whose units 1 to 3 are simulated; the totals refresh reads the
// unit's piece counter (an exchange it answers or not) and adds `step` worked
// hours when it answered.
class MaintenanceBase : public ::testing::Test {
protected:
    virtual Backend backend() const { return Backend::SQLite; }
    void SetUp() override
    {
        base = std::make_unique<TestDatabase>(backend());
        QM_REQUIRE_DATABASE(*base);
        st.station.config.databasePath = base->path();
        ASSERT_TRUE(st.station.db.open(base->path())) << st.station.db.lastError().toStdString();
        // Records each address it is asked for, in order. It checks that the selection was moved
        // to that unit, and adds `step` hours only after the counter read answered. A false return
        // stands for a silent unit, and its totals stay as stored.
        refresh = [this](Station &s, uint8_t address) {
            refreshed << address;
            EXPECT_EQ(s.selection.currentAddress(), address);
            if (!ReadPieceCounter(s))
                return false;
            MaintenanceTables t(s.db);
            auto u = t.unit(address);
            // A unit that is not enrolled saves nothing but still counts as answered.
            if (u) {
                u->TotOn += step;
                t.saveTotals(*u);
            }
            return true;
        };
    }
    MaintenanceTables tables() { return MaintenanceTables(st.station.db); }
    // ASSERT inside a void helper ends only the helper, not the test. Enrols under the machine's
    // name, then overwrites the stored TotOn.
    void enrol(int address, double totOn)
    {
        ASSERT_TRUE(tables().enroll(address, st.station.machines.name(address)));
        auto u = *tables().unit(address);
        u.TotOn = totOn;
        ASSERT_TRUE(tables().saveTotals(u));
    }
    // Returns the new row's id, or -1 when the insert fails. The remaining starts null.
    qint64 item(int address, const QString &name, std::optional<double> periodo, std::optional<double> ini)
    {
        return tables().addItem({0, address, name, periodo, ini, std::nullopt}).value_or(-1);
    }
    // One line per item: name, period, start and remaining, with "null" for absent values.
    // QString::number keeps six significant digits, so 1550.257 prints as 1550.26.
    QStringList items(int address)
    {
        QStringList rows;
        tables().forEachItem(address, [&](const MaintenanceItem &i) {
            auto n = [](std::optional<double> v) { return v ? QString::number(*v) : QStringLiteral("null"); };
            rows << QStringLiteral("%1 %2 %3 %4").arg(i.Manutencao, n(i.Periodo), n(i.TempoIni), n(i.TempoRes));
        });
        return rows;
    }
    // One "address|name|item|period|remaining" line per row of the stored due list, in the order
    // forEachDue gives them.
    QStringList dueRows()
    {
        QStringList rows;
        tables().forEachDue([&](const DueItem &d) {
            rows << QStringLiteral("%1|%2|%3|%4|%5")
                        .arg(d.Endereco, d.NomeServo, d.Manutencao)
                        .arg(d.Periodo)
                        .arg(d.TempoRes);
        });
        return rows;
    }
    void exec(const QString &sql) { ASSERT_TRUE(QSqlQuery(st.station.db.connection()).exec(sql)) << sql.toStdString(); }

    std::unique_ptr<TestDatabase> base;
    SimStation st;
    RefreshTotals refresh;
    double step = 0;
    QList<int> refreshed;
};

// Runs every TEST_P against each backend listed at the end of the file.
class Maintenance : public MaintenanceBase, public testing::WithParamInterface<Backend> {
protected:
    Backend backend() const override { return GetParam(); }
};

// What only an SQLite file lets a test arrange (its triggers' own syntax).
class MaintenanceFile : public MaintenanceBase {};

TEST_P(Maintenance, EnrolmentGuardsAndNames)
{
    EXPECT_FALSE(btAddManuClick(st.station));
    st.select({0});
    EXPECT_FALSE(btAddManuClick(st.station));
    // Enrolment makes one unit row under the focused address 5, named by the selected machines in
    // address order (3, then 5) joined with CRLF. A second click with the same selection is
    // refused.
    st.select({5, 3}); // 5 focused
    ASSERT_TRUE(btAddManuClick(st.station));
    EXPECT_FALSE(btAddManuClick(st.station));
    EXPECT_EQ(st.op.messages(), (QStringList{kW015, kW016, kW17}));
    const QString names = st.station.machines.name(3) + "\r\n" + st.station.machines.name(5);
    EXPECT_EQ(tables().unit(5)->NomeServo, names);
    EXPECT_EQ(st.text("Edit1"), names + " foi selecionada com sucesso.");
    int rows = 0;
    tables().forEachUnit([&](const MaintenanceUnit &) { ++rows; });
    EXPECT_EQ(rows, 1);
}

TEST_P(Maintenance, OpeningReadsTheFocusedUnitAndRecomputes)
{
    enrol(1, 90);
    enrol(2, 1650.257);
    item(2, QStringLiteral("Oleo"), 500, 1200.5);
    item(2, QStringLiteral("Filtro"), 100, 1550.257);
    // With no focused item, opening is refused before any unit is read.
    st.station.machines.setCurrentItem(-1);
    EXPECT_FALSE(BtManutClick(st.station, refresh).open);
    st.select({0});
    EXPECT_FALSE(BtManutClick(st.station, refresh).open);
    EXPECT_EQ(st.op.messages(), (QStringList{kW018, kW019}));
    EXPECT_TRUE(refreshed.isEmpty());

    st.select({2});
    const OpenResult r = BtManutClick(st.station, refresh);
    EXPECT_TRUE(r.open);
    EXPECT_EQ(r.unit, 2);
    // step is 0, so TotOn stays 1650.257. Oleo: 1200.5 + 500 - 1650.257 = 50.243, cut to 50.24.
    // Filtro: 1550.257 + 100 - 1650.257 = 0.
    EXPECT_EQ(items(2), (QStringList{"Oleo 500 1200.5 50.24", "Filtro 100 1550.26 0"}));

    // A focused machine that is not enrolled opens on the last enrolled unit.
    st.select({3});
    EXPECT_EQ(BtManutClick(st.station, refresh).unit, 2);

    // A unit that does not answer: the window stays hidden.
    st.network.unit(1)->faults.silent = true;
    st.select({1});
    // The refresh returns false for the silent unit, so opening fails and the total fields are
    // left at zero time.
    EXPECT_FALSE(BtManutClick(st.station, refresh).open);
    for (const char *f : {"edTotOn", "edTotOff", "edTotLin"})
        EXPECT_EQ(st.text(f), "00:00:00");
}

TEST_P(Maintenance, RestartDeleteAndDeleteUnit)
{
    enrol(4, 1000);
    enrol(5, 10);
    const qint64 belt = item(4, QStringLiteral("Correia"), 250, 100);
    const qint64 oil = item(4, QStringLiteral("Oleo"), 500, 600);
    item(5, QStringLiteral("Graxa"), 20, 0);

    MaintenanceItem edited{belt, 4, QStringLiteral("Correia nova"), 250, 100, std::nullopt};
    // Restarting sets the item's start to the unit's TotOn (1000) and its remaining to the period
    // (250), and keeps the new name. Oleo is recomputed as 600 + 500 - 1000 = 100.
    ASSERT_TRUE(restartItem(st.station, 4, edited));
    EXPECT_EQ(items(4), (QStringList{"Correia nova 250 1000 250", "Oleo 500 600 100"}));

    ASSERT_TRUE(deleteItem(st.station, oil));
    EXPECT_EQ(items(4), QStringList{"Correia nova 250 1000 250"});

    // The unit's items go with it. Unit 5's item keeps its null remaining because nothing
    // recomputed unit 5.
    ASSERT_TRUE(deleteUnit(st.station, 4));
    EXPECT_EQ(tables().unit(4), std::nullopt);
    QSqlQuery q(st.station.db.connection());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*) FROM ManTempo WHERE Endereco = 4")) && q.next());
    EXPECT_EQ(q.value(0).toInt(), 0);
    EXPECT_EQ(items(5), QStringList{"Graxa 20 0 null"});
    // None of these commands asks a question or shows a message itself.
    EXPECT_TRUE(st.op.shown.empty());
}

TEST_F(MaintenanceFile, AFailingCommandLeavesTheTablesAsTheyWere)
{
    enrol(4, 1000);
    item(4, QStringLiteral("Correia"), 250, 100);
    const qint64 oil = item(4, QStringLiteral("Oleo"), 500, 600);
    const QStringList before = items(4);
    // The second item's write fails after the first one's went through.
    exec(QStringLiteral("CREATE TRIGGER no_oil BEFORE UPDATE ON ManTempo WHEN NEW.id = %1 "
                        "BEGIN SELECT RAISE(ABORT, 'disco cheio'); END")
             .arg(oil));
    // The first trigger aborts any update of Oleo's row, and the second aborts every delete from
    // Manutencao.
    exec(QStringLiteral("CREATE TRIGGER keep_unit BEFORE DELETE ON Manutencao "
                        "BEGIN SELECT RAISE(ABORT, 'bloqueado'); END"));

    // Restarting Correia also rewrites Oleo's row, which the trigger aborts. The whole command is
    // rolled back, so Correia keeps its old values too. Correia's id is taken as oil - 1, the one
    // inserted just before.
    EXPECT_FALSE(restartItem(st.station, 4, {oil - 1, 4, QStringLiteral("Correia"), 250, 100, std::nullopt}));
    EXPECT_FALSE(RecomputeRemaining(st.station, 4));
    EXPECT_FALSE(deleteUnit(st.station, 4));
    EXPECT_EQ(items(4), before);
    EXPECT_TRUE(tables().unit(4).has_value());
    // The message names the table, then the trigger's text and the driver's text, then the closing
    // sentence. Restart and recompute both give it.
    const QString disk = QStringLiteral("Falha no banco de dados, tabela ManTempo: disco cheio Unable to fetch row. "
                                        "Nada foi alterado.");
    EXPECT_EQ(st.op.messages(),
              (QStringList{disk, disk,
                           QStringLiteral("Falha no banco de dados, tabela Manutencao: bloqueado Unable to fetch row. "
                                          "Nada foi alterado.")}));
}

TEST_P(Maintenance, ConfirmationsDefaultToNo)
{
    // confirm returns true only for Answer::Yes. Each question is expected to be shown with its
    // third field true, whatever the answer.
    st.op.answers = {Answer::No, Answer::Yes};
    EXPECT_FALSE(confirm(st.station.op, kAskDeleteUnit));
    EXPECT_TRUE(confirm(st.station.op, kAskRestart));
    EXPECT_EQ(st.op.shown[0], (ScriptedOperator::Shown{"question", kAskDeleteUnit, true}));
    EXPECT_EQ(st.op.shown[1], (ScriptedOperator::Shown{"question", kAskRestart, true}));
}

TEST_P(Maintenance, DueListRefreshesEveryUnitAndNamesTheSilentOne)
{
    enrol(3, 1000);
    enrol(1, 100);
    enrol(2, 500);
    item(1, QStringLiteral("Oleo"), 100, 100.5);    // 0.5 h left after +100: not listed
    item(2, QStringLiteral("Filtro"), 200, 300);    // silent: 0 left from its stored total
    item(3, QStringLiteral("Correia"), 50, 1040);   // -10 after +100
    item(3, QStringLiteral("Graxa"), 200, 900.004); // 0 after +100: listed
    item(3, QStringLiteral("Pintura"), 500, 1000);
    st.network.unit(2)->faults.silent = true;
    st.select({3, 1});
    const Selection before = st.station.selection;
    step = 100;

    // Worked with +100: Correia 1040 + 50 - 1100 = -10 and Graxa 900.004 + 200 - 1100 = 0.004, cut
    // to 0. Filtro 300 + 200 - 500 = 0 comes from unit 2's unchanged total, and Pintura at 400 is
    // not listed.
    const DueListRun run = btAtualizaManClick(st.station, refresh);
    EXPECT_TRUE(run.stored);
    // Units are refreshed in address order, whatever the enrolment order, and the silent one is
    // asked too.
    EXPECT_EQ(refreshed, (QList<int>{1, 2, 3}));
    EXPECT_EQ(tables().unit(1)->TotOn, 200);
    EXPECT_EQ(tables().unit(2)->TotOn, 500);
    EXPECT_EQ(tables().unit(3)->TotOn, 1100);
    const QString n2 = st.station.machines.name(2), n3 = st.station.machines.name(3);
    EXPECT_EQ(run.silent, QStringList{"2 - " + n2});
    EXPECT_EQ(dueRows(), (QStringList{"2|" + n2 + "|Filtro|300|0", "3|" + n3 + "|Correia|1040|-10",
                                      "3|" + n3 + "|Graxa|900.004|0"}));
    EXPECT_EQ(dueListStatus(run), "3 manutencao(oes) vencida(s). Sem resposta (totais anteriores): 2 - " + n2);
    // worstFirst orders by remaining, most overdue first, so -10 comes before the two zeros.
    EXPECT_EQ(worstFirst(run.items)[0].Manutencao, "Correia");
    // The refresh moves the selection to each unit in turn, so the operator's selection and focus
    // must be restored afterwards.
    EXPECT_EQ(st.station.selection.SelectedAddresses, before.SelectedAddresses);
    EXPECT_EQ(st.station.selection.CurrentIndex, before.CurrentIndex);
    EXPECT_EQ(st.text("edTotOn"), "Total On");
    EXPECT_EQ(st.text("edTotOff"), "Total Off");
    EXPECT_EQ(st.text("edTotLin"), "Total Linha");

    // The list is rebuilt from scratch; with no enrolled unit it ends empty.
    exec(QStringLiteral("DELETE FROM ManTempo"));
    exec(QStringLiteral("DELETE FROM Manutencao"));
    const DueListRun empty = btAtualizaManClick(st.station, refresh);
    EXPECT_TRUE(empty.stored);
    EXPECT_TRUE(dueRows().isEmpty());
    EXPECT_EQ(dueListStatus(empty), "0 manutencao(oes) vencida(s).");
}

// Showing the list reads the totals as stored and writes nothing: with every
// write to `ManSinal` refused it is still shown, from the totals of now, while
// the table keeps what the last refresh wrote.
TEST_F(MaintenanceFile, ShowingTheDueListWritesNothing)
{
    enrol(3, 1100);
    item(3, QStringLiteral("Correia"), 50, 1040); // -10
    ASSERT_TRUE(btAtualizaManClick(st.station, refresh).stored);
    const QString n3 = st.station.machines.name(3);
    const QStringList stored{"3|" + n3 + "|Correia|1040|-10"};
    ASSERT_EQ(dueRows(), stored);

    // One trigger per write kind, so any insert, update or delete on ManSinal aborts.
    for (const char *op : {"INSERT", "UPDATE", "DELETE"})
        exec(QStringLiteral("CREATE TRIGGER read_only_%1 BEFORE %1 ON ManSinal BEGIN SELECT RAISE(ABORT, 'somente "
                            "leitura'); END")
                 .arg(QLatin1String(op)));
    exec(QStringLiteral("UPDATE Manutencao SET TotOn = 1200 WHERE Endereco = 3"));
    // With TotOn 1200: Correia 1040 + 50 - 1200 = -110 and Graxa 1000.5 + 150 - 1200 = -49.5.
    item(3, QStringLiteral("Graxa"), 150, 1000.5); // -49.5 now; Correia -110
    st.op.clear();
    // The list is built from the stored totals without writing: made is true but stored is false,
    // and the items come worst first.
    const DueListRun shown = dueListFromTotals(st.station);
    EXPECT_TRUE(shown.made);
    EXPECT_FALSE(shown.stored);
    ASSERT_EQ(shown.items.size(), 2);
    EXPECT_EQ(shown.items[0].Manutencao, "Correia");
    EXPECT_EQ(shown.items[0].TempoRes, -110);
    EXPECT_EQ(shown.items[1].Manutencao, "Graxa");
    EXPECT_EQ(shown.items[1].TempoRes, -49.5);
    EXPECT_EQ(dueListStatus(shown), "2 manutencao(oes) vencida(s).");
    EXPECT_TRUE(st.op.messages().isEmpty());
    // Only the refresh at the start of the test read a unit.
    EXPECT_TRUE(refreshed == QList<int>{3}) << "no unit is read to show the list";
    EXPECT_EQ(dueRows(), stored);

    // A refresh writes, and here it is refused: said, and the table as it was.
    const DueListRun refused = btAtualizaManClick(st.station, refresh);
    // When the write is refused, made is false as well, and the status says the list was not
    // updated.
    EXPECT_FALSE(refused.made);
    EXPECT_FALSE(refused.stored);
    EXPECT_EQ(dueListStatus(refused), "Lista nao atualizada.");
    EXPECT_EQ(st.op.messages(), QStringList{"Falha no banco de dados, tabela ManSinal: somente leitura Unable to "
                                            "fetch row. Nada foi alterado."});
    EXPECT_EQ(dueRows(), stored);
}

TEST_P(Maintenance, ReportFromTheWorkingDirectoryTemplate)
{
    // The name holds '<' and '>' so the report's HTML escaping can be checked.
    ASSERT_TRUE(
        tables().rebuildDueList({{0, "3", "Torno <A>", "Correia", 1060, -10.5}, {0, "4", "Solda", "Graxa", 900, 0}}));
    const QDateTime when(QDate(2026, 12, 15), QTime(6, 30, 5));
    const auto html = reportHtml(st.station, when);
    ASSERT_TRUE(html.has_value());
    EXPECT_TRUE(html->contains("Lista de Manutencao vencida"));
    EXPECT_TRUE(html->contains("15/12/2026 06:30:05"));
    // Numbers use a comma as the decimal mark: the period with three decimals, the remaining with
    // two. Only the negative remaining is wrapped in red.
    EXPECT_TRUE(html->contains("<tr><td>3 - Torno &lt;A&gt;</td><td>Correia</td><td align=\"right\">1060,000</td>"
                               "<td align=\"right\"><font color=\"#ff0000\">-10,50</font></td></tr>"));
    EXPECT_TRUE(html->contains("<tr><td>4 - Solda</td><td>Graxa</td><td align=\"right\">900,000</td>"
                               "<td align=\"right\">0,00</td></tr>"));
    // Rows keep the due table's order, not a sort of their own.
    EXPECT_LT(html->indexOf("Correia"), html->indexOf("Graxa")); // table order

    // Without the template in the working directory, no report is made.
    ASSERT_TRUE(QFile::remove(st.station.dir.file(kReportTemplate)));
    EXPECT_FALSE(reportHtml(st.station, when).has_value());
}

// backendParamName gives each backend's instantiation its readable name.
INSTANTIATE_TEST_SUITE_P(Db, Maintenance, testing::Values(Backend::SQLite, Backend::PostgreSQL), backendParamName);

} // namespace
} // namespace qm::test
