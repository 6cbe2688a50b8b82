// The windows of the production figures on a line with a known calendar and
// known events: the OEE window shows the very cells of the shared table (what
// the command line and the board show), rejects and stop reasons entered in it
// are stored with who entered them, and the calendar window refuses a calendar
// that cannot be kept, writing nothing.

#include "core/oee/oee.h"
#include "core/oee/oee_table.h"
#include "core/settings/line_choice.h"
#include "core/store/event_table.h"
#include "core/store/oee_rows.h"
#include "gui/admin_tab.h"
#include "gui/oee_window.h"
#include "gui/shift_window.h"
#include "gui/stop_reasons_dialog.h"
#include "gui_harness.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QListWidget>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>

namespace qm::test {
namespace {

using D = DialogScript;

// The Monday of the planted events; the calendar's shifts run days 1-5, with Wednesday 08/03 as a
// day off.
const QDate kMonday(2017, 3, 6);

// Assumes every column has a header item.
QStringList tableHeader(QTableWidget *t)
{
    QStringList h;
    for (int c = 0; c < t->columnCount(); ++c)
        h << t->horizontalHeaderItem(c)->text();
    return h;
}

std::vector<QStringList> tableCells(QTableWidget *t)
{
    std::vector<QStringList> rows;
    for (int r = 0; r < t->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < t->columnCount(); ++c)
            cells << (t->item(r, c) ? t->item(r, c)->text() : QStringLiteral("<none>"));
        rows.push_back(cells);
    }
    return rows;
}

// Fixture that, before the station starts, plants one working day of events for machine 1, a
// two-shift calendar and a 20-second ideal cycle, and computes the same figures through the core
// so that each window can be compared cell for cell with them.
class OeeWindows : public Gui {
protected:
    OeeWindows()
    {
        // The tests expect the user stored with rejects and reasons to be this value.
        qputenv("USER", "joana");
        // Machine 1 ("Prensa 1") on Monday 06/03/2017: line on at 05:50, at work
        // 06:10-09:00, 09:45-13:00 and 14:20-21:00, off at 21:30; two collections.
        Database db;
        EXPECT_TRUE(db.open(dir.databasePath()));
        EventTable events;
        EXPECT_TRUE(events.open(dir.databasePath()));
        // Builds an event for machine 1 from its kind, its time, the counter it carries and the
        // time it was collected.
        auto row = [](EventKind kind, const char *time, qint64 count, const char *collected) {
            EventRow r;
            r.Endereco = QStringLiteral("1");
            r.NomeServo = QStringLiteral("Prensa 1");
            r.Contador = count;
            r.DATATX = QStringLiteral("06/03/2017");
            r.HORATX = QString::fromLatin1(collected);
            r.DataLin = QStringLiteral("06/03/2017");
            r.kind = kind;
            r.time = QString::fromLatin1(time);
            return r;
        };
        // The line-on event is committed alone, collected at 05:55; every other event of the day
        // is collected at 23:00, and the 900 pieces ride on the line-off event.
        EXPECT_TRUE(events.commit({row(EventKind::HLinOn, "05:50:00", 0, "05:55:00")}, std::nullopt));
        EXPECT_TRUE(events.commit(
            {row(EventKind::Hon, "06:10:00", 0, "23:00:00"), row(EventKind::Hoff, "09:00:00", 0, "23:00:00"),
             row(EventKind::Hon, "09:45:00", 0, "23:00:00"), row(EventKind::Hoff, "13:00:00", 0, "23:00:00"),
             row(EventKind::Hon, "14:20:00", 0, "23:00:00"), row(EventKind::Hoff, "21:00:00", 0, "23:00:00"),
             row(EventKind::HLinOff, "21:30:00", 900, "23:00:00")},
            std::nullopt));
        // Same connection as the events, so the calendar and cycle land in the database the
        // station will open.
        OeeTables t(events.database());
        QString error;
        oee::ShiftCalendar c;
        // Shift A, 06:00-14:00 on days 1-5 with a 15-minute break, plans 8:00 - 0:15 = 7:45;
        // makeShift's result is dereferenced, so these texts must parse.
        c.shifts.push_back(*oee::makeShift("A", "06:00", "14:00", "1-5", "10:00-10:15", &error));
        c.shifts.push_back(*oee::makeShift("B", "14:00", "22:00", "1-5", "", &error));
        c.daysOff.insert(QDate(2017, 3, 8));
        // Kept to compare with what is stored after each window operation.
        calendar = c;
        EXPECT_TRUE(t.saveCalendar(c)) << t.lastError().toStdString();
        // Machine 1's ideal cycle: 20 seconds per piece.
        EXPECT_TRUE(t.setIdealCycle(1, 20.0));
    }

    // What the core computes for the range, as the command line and the board read it.
    std::vector<oee::Row> coreRows(const QString &shift = {})
    {
        // A connection of its own, so the figures come from what is stored rather than from the
        // window.
        EventTable events;
        EXPECT_TRUE(events.open(dir.databasePath()));
        QString error;
        const auto rows = oee::computeRows(events.database(), request(shift), &error);
        EXPECT_TRUE(rows) << error.toStdString();
        // After a failure has been recorded, returns no rows so the caller's comparison still
        // runs.
        return rows.value_or(std::vector<oee::Row>{});
    }
    std::vector<oee::Stop> coreStops()
    {
        EventTable events;
        EXPECT_TRUE(events.open(dir.databasePath()));
        QString error;
        // Uses the default minimum stop, the one the window uses until it is changed.
        const auto stops = oee::computeStops(events.database(), request({}), kDefaultMinStopSecs, &error);
        EXPECT_TRUE(stops) << error.toStdString();
        return stops.value_or(std::vector<oee::Stop>{});
    }
    // Five machines with addresses 1 to 5, over the range from Monday to two days later, at the
    // harness clock's wall time; an empty shift name stands for all shifts.
    oee::Request request(const QString &shift)
    {
        std::vector<oee::Machine> machines;
        const QStringList names{"Prensa 1", "Prensa 2", "Torno 3", "Solda 4", "Fresa 5"};
        for (int a = 1; a <= names.size(); ++a)
            machines.push_back({a, names[a - 1]});
        return {kMonday, kMonday.addDays(2), machines, clock.wallTime(), shift};
    }
    oee::ShiftCalendar storedCalendar()
    {
        EventTable events;
        EXPECT_TRUE(events.open(dir.databasePath()));
        // An empty calendar if none can be read.
        return OeeTables(events.database()).calendar().value_or(oee::ShiftCalendar{});
    }

    // Starts the station, opens the window from the main window's button, and sets the range
    // request() uses so that both compute over the same days.
    gui::OeeWindow *openOee()
    {
        start();
        press("btOee");
        gui::OeeWindow *o = window->oeeWindow();
        EXPECT_TRUE(o && o->isVisible());
        EXPECT_TRUE(waitIdle());
        o->setRange(kMonday, kMonday.addDays(2));
        return o;
    }
    gui::ShiftCalendarWindow *openShifts()
    {
        start();
        press("btTurnos");
        gui::ShiftCalendarWindow *s = window->shiftWindow();
        EXPECT_TRUE(s && s->isVisible());
        EXPECT_TRUE(waitIdle());
        return s;
    }
    // Records a failure naming the widget when it is missing, and returns null.
    template <typename W = QWidget> W *in(QWidget *parent, const char *name)
    {
        W *found = parent->findChild<W *>(QString::fromLatin1(name));
        if (!found)
            ADD_FAILURE() << "no widget " << name;
        return found;
    }
    // Waits once, with no processEvents in between, unlike the maintenance fixture; an answer left
    // queued means an expected dialog was not shown.
    void pressIn(QWidget *parent, const char *name, std::deque<DialogScript::Answer> answers = {})
    {
        script->answers = std::move(answers);
        QTest::mouseClick(in<QPushButton>(parent, name), Qt::LeftButton);
        EXPECT_TRUE(waitIdle());
        EXPECT_TRUE(script->answers.empty()) << "dialogs not shown";
    }
    // A text missing from the combo fails the test before any index is set.
    void choose(QWidget *parent, const char *combo, const QString &text)
    {
        auto *c = in<QComboBox>(parent, combo);
        const int i = c->findText(text);
        ASSERT_GE(i, 0) << text.toStdString();
        c->setCurrentIndex(i);
    }

    oee::ShiftCalendar calendar;
};

TEST_F(OeeWindows, TableIsTheSharedTableCellForCell)
{
    gui::OeeWindow *o = openOee();
    ASSERT_TRUE(o);
    // One window: the button raises it again.
    o->hide();
    press("btOee");
    // The button returns the same window object rather than creating a second one.
    EXPECT_EQ(window->oeeWindow(), o);
    EXPECT_TRUE(o->isVisible());
    auto *table = in<QTableWidget>(o, "gdOee");
    struct Case {
        const char *shift;
        const char *period;
        const char *scope;
        oee::Grouping grouping;
    };
    // Each case picks the shift, period and grouping in the window, plus the grouping the core
    // table needs; the bool is true for "Por maquina" and false for "Total da linha".
    const Case cases[] = {
        {"Todos os turnos", "Por turno", "Por maquina", {oee::Period::Shift, true}},
        {"Todos os turnos", "Por dia", "Total da linha", {oee::Period::Day, false}},
        {"B", "Periodo", "Por maquina", {oee::Period::Range, true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.shift) + " " + c.period + " " + c.scope);
        choose(o, "cbTurnoOee", c.shift);
        choose(o, "cbPeriodoOee", c.period);
        choose(o, "cbGrupoOee", c.scope);
        pressIn(o, "btCalculaOee");
        const QString shift =
            QString::fromLatin1(c.shift) == gui::kAllShifts ? QString() : QString::fromLatin1(c.shift);
        const oee::Table expected = oee::oeeTable(coreRows(shift), c.grouping);
        EXPECT_EQ(tableHeader(table), expected.header);
        EXPECT_EQ(tableCells(table), expected.rows);
        // The table must not be empty, or equal tables would prove nothing.
        ASSERT_FALSE(expected.rows.empty());
    }

    // Not a comparison of empty figures: the worked machine's shift A, all of it.
    choose(o, "cbTurnoOee", "Todos os turnos");
    choose(o, "cbPeriodoOee", "Por turno");
    choose(o, "cbGrupoOee", "Por maquina");
    pressIn(o, "btCalculaOee");
    // (7:45 planned; at work 06:10-09:00 and 09:45-13:00 but the break; 900
    // pieces in the second collection shared by the time worked since the first.)
    EXPECT_EQ(tableCells(table)[0].mid(0, 16).join('|'),
              "|1|Prensa 1|06/03/2017|A|7:45|5:50|1:55|0:00|0:00|412|não informada|75,3%|39,2%|não informada|29,5%");

    // The export is the same table as the one CSV form of the program, with its mark.
    const QString csv = tmp.filePath("oee.csv");
    o->setCsvPath(csv);
    pressIn(o, "btExportaOee");
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Compared byte for byte with the core's export of the per-shift, per-machine table, BOM
    // included.
    EXPECT_EQ(f.readAll(), oee::tableCsv(oee::oeeTable(coreRows(), {oee::Period::Shift, true}), CsvBom::With));
    EXPECT_EQ(in<QLabel>(o, "lbOee")->text(), "CSV gravado: " + csv);
}

TEST_F(OeeWindows, RejectsOfAMachinesShiftAreStoredWithTheUserAndShown)
{
    gui::OeeWindow *o = openOee();
    ASSERT_TRUE(o);
    pressIn(o, "btCalculaOee");
    auto *table = in<QTableWidget>(o, "gdOee");
    // The column is found by its header text, so the test does not depend on column order.
    const int refugos = tableHeader(table).indexOf("Refugos");
    ASSERT_EQ(tableCells(table)[0].mid(1, 4).join('|'), "1|Prensa 1|06/03/2017|A");
    EXPECT_EQ(table->item(0, refugos)->text(), oee::kQualityNotEntered);

    // Not a number, or no machine's shift chosen: refused, nothing written.
    table->setCurrentCell(0, 0);
    in<QLineEdit>(o, "edRefugos")->setText("-3");
    // A negative count is refused with a box.
    pressIn(o, "btRefugos", {D::ok()});
    EXPECT_EQ(script->shown.last(), okBox("Refugos invalidos: -3"));
    // Line totals have no machine's shift on a row, so rejects have nothing to attach to.
    choose(o, "cbGrupoOee", "Total da linha");
    in<QLineEdit>(o, "edRefugos")->setText("45");
    pressIn(o, "btRefugos", {D::ok()});
    EXPECT_EQ(script->shown.last(), okBox(gui::kRejectsNeedShiftRow));

    choose(o, "cbGrupoOee", "Por maquina");
    table->setCurrentCell(0, 0);
    // The edit still holds 45, now applied to row 0, machine 1's shift A.
    pressIn(o, "btRefugos");
    // After saving, the window's table is recomputed and equals the core's table with the stored
    // rejects.
    EXPECT_EQ(tableCells(table), oee::oeeTable(coreRows(), {oee::Period::Shift, true}).rows);
    EXPECT_EQ(table->item(0, refugos)->text(), "45");
    EventTable events;
    ASSERT_TRUE(events.open(dir.databasePath()));
    const auto stored = OeeTables(events.database()).rejects(kMonday, kMonday);
    ASSERT_TRUE(stored && stored->size() == 1);
    const RejectRow &r = stored->front();
    EXPECT_EQ(QStringLiteral("%1|%2|%3|%4|%5")
                  .arg(r.address)
                  .arg(r.day.toString("dd/MM/yyyy"), r.shift)
                  .arg(r.rejects)
                  .arg(r.user),
              "1|06/03/2017|A|45|joana");
    // The station's clock, in UTC, to the second.
    EXPECT_EQ(r.whenUtc, QDateTime::fromSecsSinceEpoch(clock.wallTime().toSecsSinceEpoch(), Qt::UTC));
}

TEST_F(OeeWindows, AReasonGivenToAStopShowsInTheParetoAndIsStoredWithTheUser)
{
    gui::OeeWindow *o = openOee();
    ASSERT_TRUE(o);
    pressIn(o, "btCalculaOee");
    auto *stops = in<QTableWidget>(o, "gdParadas");
    auto *pareto = in<QTableWidget>(o, "gdPareto");
    EXPECT_EQ(tableCells(stops), oee::stopsTable(coreStops()).rows);
    ASSERT_GE(stops->rowCount(), 2);
    // Before any reason is given, every stop falls in a single pareto row without a reason.
    EXPECT_EQ(tableCells(pareto).size(), 1u);
    EXPECT_EQ(pareto->item(0, 0)->text(), oee::kNoReason);

    // No stop chosen: said so.
    pressIn(o, "btMotivoParada", {D::ok()});
    EXPECT_EQ(script->shown.last(), okBox(gui::kSelectStop));

    stops->setCurrentCell(1, 0);
    // The window's own stop is remembered so its address, start and end can be matched against the
    // stored row.
    const oee::Stop chosen = o->stops()[1];
    choose(o, "cbMotivo", "Falta de material");
    pressIn(o, "btMotivoParada");
    const std::vector<oee::Stop> after = coreStops();
    EXPECT_EQ(tableCells(stops), oee::stopsTable(after).rows);
    EXPECT_EQ(tableCells(pareto), oee::paretoTable(oee::pareto(after)).rows);
    QStringList reasons;
    for (const QStringList &row : tableCells(pareto))
        reasons << row[0] + " " + row[1];
    // The reason counts once, for the one stop it was given to.
    EXPECT_TRUE(reasons.contains("Falta de material 1")) << reasons.join(", ").toStdString();

    EventTable events;
    ASSERT_TRUE(events.open(dir.databasePath()));
    // Reasons are queried for Monday as a UTC day.
    const auto stored =
        OeeTables(events.database())
            .stopReasons(QDateTime(kMonday, QTime(0, 0), Qt::UTC), QDateTime(kMonday.addDays(1), QTime(0, 0), Qt::UTC));
    ASSERT_TRUE(stored && stored->size() == 1);
    const StopReasonRow &r = stored->front();
    EXPECT_EQ(r.address, chosen.address);
    EXPECT_EQ(r.start, chosen.start);
    EXPECT_EQ(r.end, chosen.end);
    EXPECT_EQ(r.reason + "|" + r.user, "Falta de material|joana");

    // Taken back, the stop counts as without a reason again.
    stops->setCurrentCell(1, 0);
    choose(o, "cbMotivo", gui::kTakeReasonBack);
    pressIn(o, "btMotivoParada");
    EXPECT_EQ(tableCells(pareto).size(), 1u);
    EXPECT_EQ(pareto->item(0, 0)->text(), oee::kNoReason);
}

TEST_F(OeeWindows, ACalendarThatCannotBeKeptIsRefusedInFullAndNothingIsWritten)
{
    gui::ShiftCalendarWindow *s = openShifts();
    ASSERT_TRUE(s);
    auto *shifts = in<QTableWidget>(s, "gdTurnos");
    EXPECT_EQ(tableCells(shifts), (std::vector<QStringList>{{"A", "06:00", "14:00", "1-5", "10:00-10:15"},
                                                            {"B", "14:00", "22:00", "1-5", ""}}));
    struct Case {
        const char *what;
        QStringList row;
        QString message;
    };
    const Case cases[] = {
        {"overlap", {"C", "13:00", "15:00", "3", ""}, "Turnos sobrepostos: A e C"},
        {"repeated name", {"B", "22:00", "06:00", "1-5", ""}, "Turno repetido: B"},
        {"wrong clock", {"C", "25:00", "06:00", "1-5", ""}, "Turno da linha 3: Hora invalida (HH:MM): 25:00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        pressIn(s, "btNovoTurno");
        for (int col = 0; col < c.row.size(); ++col)
            shifts->item(2, col)->setText(c.row[col]);
        pressIn(s, "btSalvaTurnos", {D::ok()});
        EXPECT_EQ(script->shown.last(), okBox(c.message));
        // A refused save writes nothing: the stored calendar is still the one from the fixture.
        EXPECT_EQ(storedCalendar(), calendar);
        EXPECT_EQ(in<QLabel>(s, "lbTurnos")->text(), "");
        // Removes the bad row so the next case starts again from two rows.
        shifts->removeRow(2);
    }

    // A night shift that fits is kept, with a day off added.
    pressIn(s, "btNovoTurno");
    // 22:00-06:00 meets B's end and A's start without overlapping, so it is accepted.
    const QStringList night{"C", "22:00", "06:00", "1,3,5", ""};
    for (int col = 0; col < night.size(); ++col)
        shifts->item(2, col)->setText(night[col]);
    in<QLineEdit>(s, "DtFolga")->setText("09/03/2017");
    pressIn(s, "btNovaFolga");
    pressIn(s, "btSalvaTurnos");
    EXPECT_EQ(in<QLabel>(s, "lbTurnos")->text(), gui::kShiftsSaved);
    oee::ShiftCalendar expected = calendar;
    QString error;
    // The stored shift equals one made from "135", so "1,3,5" gives the same set of days.
    expected.shifts.push_back(*oee::makeShift("C", "22:00", "06:00", "135", "", &error));
    expected.daysOff.insert(QDate(2017, 3, 9));
    EXPECT_EQ(storedCalendar(), expected);
}

TEST_F(OeeWindows, RemovingAShiftAsksWithNoByDefault)
{
    gui::ShiftCalendarWindow *s = openShifts();
    ASSERT_TRUE(s);
    auto *shifts = in<QTableWidget>(s, "gdTurnos");
    const QString question = gui::kDialogTitle + "|Apagar o turno \"B\"?|&Sim,&Não";
    shifts->setCurrentCell(1, 0);
    // Checks that No is the default button before answering No.
    pressIn(s, "btApagaTurno", {[](QDialog *d) {
                auto *box = static_cast<QMessageBox *>(d);
                EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
                box->button(QMessageBox::No)->click();
            }});
    EXPECT_EQ(script->shown.last(), question);
    // After a No, both rows are still there.
    EXPECT_EQ(shifts->rowCount(), 2);
    pressIn(s, "btApagaTurno", {D::click(QMessageBox::Yes)});
    EXPECT_EQ(script->shown.last(), question);
    ASSERT_EQ(shifts->rowCount(), 1);
    EXPECT_EQ(shifts->item(0, 0)->text(), "A");
    // Only in the window until saved.
    EXPECT_EQ(storedCalendar(), calendar);
}

TEST_F(OeeWindows, CalendarImportedFromCsvReplacesTheShownOneUntilSaved)
{
    gui::ShiftCalendarWindow *s = openShifts();
    ASSERT_TRUE(s);
    const QString path = tmp.filePath("turnos.csv");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // UTF-8 BOM, header, one shift row and one day-off row.
    f.write(
        "\xEF\xBB\xBFtipo;nome;inicio;fim;dias;pausas\nturno;Manha;05:00;13:00;1-6;09:00-09:20\nfolga;01/05/2017\n");
    f.close();
    s->setImportPath(path);
    pressIn(s, "btImportaTurnos");
    EXPECT_EQ(tableCells(in<QTableWidget>(s, "gdTurnos")),
              (std::vector<QStringList>{{"Manha", "05:00", "13:00", "1-6", "09:00-09:20"}}));
    // Importing only fills the window; nothing is stored until btSalvaTurnos.
    EXPECT_EQ(storedCalendar(), calendar);
    pressIn(s, "btSalvaTurnos");
    QString error;
    oee::ShiftCalendar expected;
    expected.shifts.push_back(*oee::makeShift("Manha", "05:00", "13:00", "1-6", "09:00-09:20", &error));
    // The saved calendar is the imported one alone: shifts A and B and the day off 08/03 are gone.
    expected.daysOff.insert(QDate(2017, 5, 1));
    EXPECT_EQ(storedCalendar(), expected);

    // A wrong file is refused with its line, the window as it was.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("turno;Noite;22:00;06:00;9;\n");
    f.close();
    pressIn(s, "btImportaTurnos", {D::ok()});
    // A file without a header: its first line holds the shift, and 9 is outside days 1 to 7.
    EXPECT_EQ(script->shown.last(), okBox("Linha 1: Dias invalidos (de 1 a 7, segunda = 1; por exemplo 1-5): 9"));
    // A refused import leaves the table as it was.
    EXPECT_EQ(in<QTableWidget>(s, "gdTurnos")->rowCount(), 1);
}

TEST_F(OeeWindows, IdealCyclesAreSavedPerMachineAndFeedThePerformance)
{
    gui::OeeWindow *o = openOee();
    ASSERT_TRUE(o);
    auto *cycles = in<QTableWidget>(o, "gdCiclos");
    ASSERT_EQ(cycles->rowCount(), 5);
    EXPECT_EQ(tableCells(cycles)[0], (QStringList{"1", "Prensa 1", "20"}));
    auto stored = [&] {
        EventTable events;
        EXPECT_TRUE(events.open(dir.databasePath()));
        return OeeTables(events.database()).idealCycles().value_or(std::map<int, double>{});
    };
    struct Case {
        const char *first;
        const char *second;
        QString message; // empty: saved
        std::map<int, double> after;
    };
    // Both cells are saved together: a 0 or a fourth decimal refuses the whole save, so machine 1
    // keeps 20; "7,25" with a comma is accepted, and an empty cell removes machine 1's cycle.
    const Case cases[] = {
        {"20", "0", okBox("Ciclo ideal invalido para Prensa 2: 0 (segundos por peca, ate 3 decimais)"), {{1, 20.0}}},
        {"20",
         "1.2345",
         okBox("Ciclo ideal invalido para Prensa 2: 1.2345 (segundos por peca, ate 3 decimais)"),
         {{1, 20.0}}},
        {"10", "7,25", {}, {{1, 10.0}, {2, 7.25}}},
        {"", "7,25", {}, {{2, 7.25}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.first) + " " + c.second);
        script->shown.clear();
        cycles->item(0, 2)->setText(c.first);
        cycles->item(1, 2)->setText(c.second);
        pressIn(o, "btSalvaCiclos", c.message.isEmpty() ? std::deque<D::Answer>{} : std::deque<D::Answer>{D::ok()});
        EXPECT_EQ(script->shown, c.message.isEmpty() ? QStringList() : QStringList{c.message});
        EXPECT_EQ(stored(), c.after);
    }
    // Saved, the figures are computed again: machine 1 has no ideal cycle now.
    auto *table = in<QTableWidget>(o, "gdOee");
    EXPECT_EQ(tableCells(table), oee::oeeTable(coreRows(), {oee::Period::Shift, true}).rows);
    // With no ideal cycle, performance shows "-".
    EXPECT_EQ(table->item(0, tableHeader(table).indexOf("Desempenho"))->text(), "-");
    EXPECT_EQ(tableCells(cycles)[0], (QStringList{"1", "Prensa 1", ""}));
    EXPECT_EQ(tableCells(cycles)[1], (QStringList{"2", "Prensa 2", "7,25"}));
}

TEST_F(OeeWindows, ThePlantsReasonsAndMinimumStopAreEditedAndTakeEffect)
{
    gui::OeeWindow *o = openOee();
    ASSERT_TRUE(o);
    pressIn(o, "btCalculaOee");
    auto *stops = in<QTableWidget>(o, "gdParadas");
    // A stop as long as the minimum still counts, as the 0:30 kept later shows.
    ASSERT_EQ(stops->rowCount(), 4); // 0:20, 0:45, 1:20 and 0:30 over the 5 minutes of the default
    auto comboItems = [&] {
        QStringList items;
        auto *c = in<QComboBox>(o, "cbMotivo");
        for (int i = 0; i < c->count(); ++i)
            items << c->itemText(i);
        return items;
    };
    EXPECT_EQ(comboItems(), QStringList(kDefaultStopReasons) << gui::kTakeReasonBack);

    // In the dialog: "Outro" out, a new reason typed twice and a blank one
    // (kept once, the blank left out), 30 minutes.
    QTimer::singleShot(0, [] {
        auto *d = qobject_cast<gui::StopReasonsDialog *>(QApplication::activeModalWidget());
        ASSERT_TRUE(d);
        auto *list = d->findChild<QListWidget *>("lbMotivos");
        EXPECT_EQ(d->findChild<QSpinBox *>("edParadaMinima")->value(), 5);
        list->setCurrentRow(int(kDefaultStopReasons.indexOf("Outro")));
        d->findChild<QPushButton *>("btApagaMotivo")->click();
        // The first text is trimmed; the second then duplicates it and is dropped, and the blank
        // is left out.
        for (const char *typed : {"  Troca de ferramenta ", "Troca de ferramenta", " "}) {
            d->findChild<QPushButton *>("btNovoMotivo")->click();
            list->currentItem()->setText(typed);
        }
        d->findChild<QSpinBox *>("edParadaMinima")->setValue(30);
        d->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    pressIn(o, "btMotivos");
    QStringList expected = kDefaultStopReasons;
    expected.removeAll("Outro");
    expected << "Troca de ferramenta";
    EventTable events;
    ASSERT_TRUE(events.open(dir.databasePath()));
    OeeTables t(events.database());
    EXPECT_EQ(t.reasonList(), expected);
    // 30 minutes is stored as seconds: 30 x 60 = 1800.
    EXPECT_EQ(t.minStopSecs(), 1800);
    EXPECT_EQ(comboItems(), QStringList(expected) << gui::kTakeReasonBack);
    // Computed again with the new minimum: the 20-minute stop is gone.
    QStringList lengths;
    for (const QStringList &row : tableCells(stops))
        lengths << row[5];
    // Row[5] is the stop length; with the new minimum, the 0:30 stop stays and only the 0:20 one
    // is dropped.
    EXPECT_EQ(lengths, (QStringList{"0:45", "1:20", "0:30"}));
}

// A plant's database: the windows follow the line shown, and a calendar is
// saved under the line it was read from only.
TEST_F(OeeWindows, TheWindowsFollowTheLineShown)
{
    oee::ShiftCalendar night;
    QString error;
    night.shifts.push_back(*oee::makeShift("Noite", "22:00", "06:00", "1-5", "", &error));
    {
        EventTable events;
        ASSERT_TRUE(events.open(dir.databasePath()));
        // Writes under line B, leaving the PC's own line untouched.
        events.database().setLine("B");
        ASSERT_TRUE(MachineTable(events.database()).put(1, "Torno B1"));
        ASSERT_TRUE(OeeTables(events.database()).saveCalendar(night));
    }
    gui::ShiftCalendarWindow *s = openShifts();
    ASSERT_TRUE(s);
    press("btOee");
    gui::OeeWindow *o = window->oeeWindow();
    ASSERT_TRUE(o);
    auto *shifts = in<QTableWidget>(s, "gdTurnos");
    auto *cycles = in<QTableWidget>(o, "gdCiclos");
    // The PC's own line is shown first: shifts A and B, and five machines.
    EXPECT_EQ(shifts->rowCount(), 2);
    EXPECT_EQ(cycles->rowCount(), 5);

    auto chooseLine = [&](const QString &shown) {
        auto *c = w<QComboBox>("cbLinha");
        const int i = c->findText(shown);
        ASSERT_GE(i, 0) << shown.toStdString();
        c->setCurrentIndex(i);
        // setCurrentIndex alone does not emit activated, which Qt sends only on user interaction,
        // so it is emitted by hand.
        emit c->activated(i);
        ASSERT_TRUE(waitIdle());
        QCoreApplication::processEvents();
        ASSERT_TRUE(waitIdle());
    };
    chooseLine("B");
    EXPECT_EQ(tableCells(shifts), (std::vector<QStringList>{{"Noite", "22:00", "06:00", "1-5", ""}}));
    // Line B's only machine has no ideal cycle.
    EXPECT_EQ(tableCells(cycles), (std::vector<QStringList>{{"1", "Torno B1", ""}}));
    pressIn(s, "btNovoTurno");
    // The new, unfilled row is saved under B, the line the calendar was read from.
    pressIn(s, "btSalvaTurnos");
    EXPECT_EQ(in<QLabel>(s, "lbTurnos")->text(), gui::kShiftsSaved);
    EXPECT_EQ(storedCalendar(), calendar) << "the PC's own line kept its calendar";

    chooseLine(kUnnamedLine);
    // Back on the PC's own line, its calendar and five machines are shown again.
    EXPECT_EQ(tableCells(shifts)[0][0], "A");
    EXPECT_EQ(cycles->rowCount(), 5);
    EventTable events;
    ASSERT_TRUE(events.open(dir.databasePath()));
    events.database().setLine("B");
    const auto b = OeeTables(events.database()).calendar();
    ASSERT_TRUE(b);
    ASSERT_EQ(b->shifts.size(), 2u);
    // B now holds the added row, saved as "Turno 2", alongside Noite.
    EXPECT_EQ(b->shifts[0].name + " " + b->shifts[1].name, "Turno 2 Noite");
    EXPECT_EQ(script->shown, QStringList());
}

// The ideal cycle with the machine, in the tab "Admin": the focused machine's,
// asked with the one kept as default.
TEST_F(OeeWindows, IdealCycleOfTheFocusedMachineFromTheAdminTab)
{
    start();
    auto stored = [&] {
        EventTable events;
        EXPECT_TRUE(events.open(dir.databasePath()));
        return OeeTables(events.database()).idealCycles().value_or(std::map<int, double>{});
    };
    auto prompt = [](const QString &machine, const QString &kept) {
        return gui::kCycleCaption + "|" + gui::kCyclePrompt.arg(machine) + "|" + kept;
    };
    struct Case {
        int row;
        std::deque<DialogScript::Answer> answers;
        QStringList shown;
        std::map<int, double> after;
    };
    // Row 0 gives the no-machine box; " 7,5 " is trimmed and saved, then offered back as the kept
    // "7,5"; "7,5s" is refused; Cancel writes nothing; an empty answer removes machine 1's cycle.
    const std::vector<Case> cases{
        {0, {D::ok()}, {okBox(gui::kCycleNoMachine)}, {{1, 20.0}}},
        {2, {D::type(" 7,5 ")}, {prompt("Prensa 2", "")}, {{1, 20.0}, {2, 7.5}}},
        {2,
         {D::type("7,5s"), D::ok()},
         {prompt("Prensa 2", "7,5"), okBox(gui::kInvalidCycle.arg("Prensa 2", "7,5s"))},
         {{1, 20.0}, {2, 7.5}}},
        {2, {D::cancel()}, {prompt("Prensa 2", "7,5")}, {{1, 20.0}, {2, 7.5}}},
        {1, {D::type("")}, {prompt("Prensa 1", "20")}, {{2, 7.5}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        clickMachine(c.row);
        script->shown.clear();
        // Unlike pressIn, press here takes the answers for the input dialog and any box that
        // follows it.
        press("btCicloIdeal", c.answers);
        EXPECT_EQ(script->shown, c.shown);
        EXPECT_EQ(stored(), c.after);
    }
}

} // namespace
} // namespace qm::test
