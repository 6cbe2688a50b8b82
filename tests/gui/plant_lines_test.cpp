// A database that holds a plant's lines: the selector in the main window, the
// readings of the line chosen (machines, results, event table, fault log, due
// list), the operations on units off for another line, and the start of an
// office PC without a port on the central database.

#include "core/analytics/results.h"
#include "core/settings/line_choice.h"
#include "core/settings/settings_file.h"
#include "core/settings/startup.h"
#include "gui/database_window.h"
#include "gui/date_field.h"
#include "gui/due_list_window.h"
#include "gui/falhas_tab.h"
#include "gui/fault_log_window.h"
#include "gui/fault_table_model.h"
#include "gui/main_window.h"
#include "gui/plant_window.h"
#include "gui/schedule_window.h"
#include "gui_harness.h"
#include "sim/sim_unit.h"
#include "support/test_database.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLocale>
#include <QProcess>
#include <QStandardItemModel>
#include <QTableView>
#include <QTableWidget>

namespace qm::test {
namespace {

using D = DialogScript;

// The units the operations that talk to them start from.
const char *const kUnitButtons[] = {"Button3",         "Button1",  "Button10",        "Button12",        "btProcurar",
                                    "btWdt",           "btWdtLer", "Button4",         "btRstDataLogger", "btLeHorim",
                                    "btAtualizaPecas", "Button16", "btVerificaFalha", "btFalhas",        "Button17",
                                    "btAtualizaMan",   "btAddMaq"};

class PlantLines : public Gui {
protected:
    ~PlantLines() override
    {
        for (gui::HiddenWindow *h : windows)
            delete h;
    }

    // Line `line`'s machines, events, faults and due items, written as its own
    // PC writes them. `unit` names the line's units; its events give unit 1
    // `worked` hours at work on 07/03/2017 and `pieces` pieces.
    void writeLine(const QString &path, const QString &line, const QStringList &units, int worked, int pieces)
    {
        Database db;
        ASSERT_TRUE(db.open(path));
        db.setLine(line);
        MachineTable machines(db);
        for (int a = 1; a <= units.size(); ++a)
            ASSERT_TRUE(machines.put(a, units[a - 1]));
        EventTable events;
        ASSERT_TRUE(events.open(path));
        events.setLine(line);
        auto row = [&](EventKind kind, const char *time, qint64 count) {
            EventRow r;
            r.Endereco = QStringLiteral("1");
            r.NomeServo = units[0];
            r.Contador = count;
            r.DataLin = QStringLiteral("07/03/2017");
            r.kind = kind;
            r.time = QString::fromLatin1(time);
            return r;
        };
        const QString off = QStringLiteral("%1:00:00").arg(8 + worked, 2, 10, QLatin1Char('0'));
        ASSERT_TRUE(events.commit({row(EventKind::HLinOn, "07:00:00", 0), row(EventKind::Hon, "08:00:00", 0),
                                   row(EventKind::Hoff, qPrintable(off), pieces)},
                                  std::nullopt));
        FaultTable faults(db);
        ASSERT_TRUE(faults.append(1, units[0], QDateTime(QDate(2017, 3, 7), QTime(9, 0)), "Horimetro"));
        MaintenanceTables maintenance(db);
        DueItem due;
        due.Endereco = QStringLiteral("1");
        due.NomeServo = units[0];
        due.Manutencao = QStringLiteral("Oleo ") + line;
        due.Periodo = 100;
        due.TempoRes = -5;
        ASSERT_TRUE(maintenance.rebuildDueList({due}));
    }

    void openWindows()
    {
        windows = gui::createOtherWindows(*host, window.get());
        ASSERT_TRUE(waitIdle());
        for (gui::HiddenWindow *h : windows) {
            if (auto *l = qobject_cast<gui::FaultLogWindow *>(h))
                faultLog = l;
            if (auto *s = qobject_cast<gui::DueListWindow *>(h))
                dueList = s;
        }
        ASSERT_TRUE(faultLog && dueList);
        eventWindow = gui::databaseWindow();
        ASSERT_TRUE(eventWindow);
        ASSERT_TRUE(waitUntil([&] { return eventWindow->model().isOpen(); }));
    }

    QStringList lineEntries()
    {
        QStringList l;
        auto *c = w<QComboBox>("cbLinha");
        for (int i = 0; i < c->count(); ++i)
            l << c->itemText(i);
        return l;
    }
    void chooseLine(const QString &shown)
    {
        auto *c = w<QComboBox>("cbLinha");
        const int i = c->findText(shown);
        ASSERT_GE(i, 0) << shown.toStdString();
        c->setCurrentIndex(i);
        emit c->activated(i);
        ASSERT_TRUE(waitIdle());
        QCoreApplication::processEvents();
        ASSERT_TRUE(waitIdle());
    }
    QStringList enabledUnitButtons()
    {
        QStringList on;
        for (const char *name : kUnitButtons)
            if (w<QWidget>(name)->isEnabled())
                on << QString::fromLatin1(name);
        return on;
    }
    QStringList allUnitButtons()
    {
        QStringList all;
        for (const char *name : kUnitButtons)
            all << QString::fromLatin1(name);
        return all;
    }
    QStringList results()
    {
        w<gui::DateField>("DtEditIni")->setDate(QDate(2017, 3, 7));
        w<gui::DateField>("DtEditFim")->setDate(QDate(2017, 3, 7));
        clickMachine(1);
        press("btResultFaixa");
        QStringList r{w<QLineEdit>("teTrabalhoSexa")->text(), w<QLineEdit>("tePecas")->text()};
        auto *table = w<QTableWidget>("tbComparativo");
        for (int row = 0; row < table->rowCount(); ++row)
            r << table->item(row, 0)->text() + " " + table->item(row, 1)->text() + " " + table->item(row, 2)->text()
                     + " " + table->item(row, 3)->text().section('\n', 0, 0);
        return r;
    }
    QStringList eventRows()
    {
        eventWindow->show();
        QCoreApplication::processEvents();
        QStringList rows;
        QAbstractItemModel *m = eventWindow->grid()->model();
        int unit = -1, name = -1;
        for (int c = 0; c < m->columnCount(); ++c) {
            const QString caption = m->headerData(c, Qt::Horizontal).toString();
            if (caption == "Endereco")
                unit = c;
            else if (caption == "NomeServo")
                name = c;
        }
        for (int r = 0; r < m->rowCount(); ++r)
            rows << m->index(r, unit).data().toString() + " " + m->index(r, name).data().toString();
        return rows;
    }
    QStringList faultRows()
    {
        faultLog->show();
        QCoreApplication::processEvents();
        QStringList rows;
        gui::FaultTableModel &m = faultLog->model();
        for (int r = 0; r < m.rowCount(); ++r)
            rows << m.index(r, 1).data().toString() + " " + m.index(r, 2).data().toString() + " "
                        + m.index(r, 5).data().toString();
        return rows;
    }
    QStringList dueRows()
    {
        QStringList rows;
        auto *m = qobject_cast<QTableView *>(dueList->findChild<QTableView *>(QStringLiteral("DBGrid1")))->model();
        for (int r = 0; r < m->rowCount(); ++r)
            rows << m->index(r, 1).data().toString() + " " + m->index(r, 2).data().toString() + " "
                        + m->index(r, 3).data().toString();
        return rows;
    }

    // Opens "Todas as linhas" and presses its "Resultado" for `from`..`to`,
    // answering `answers`.
    gui::PlantWindow *plantResults(const QDate &from, const QDate &to, std::deque<DialogScript::Answer> answers = {})
    {
        press("btTodasLinhas");
        gui::PlantWindow *plant = window->plantWindow();
        if (!plant)
            return nullptr;
        plant->findChild<gui::DateField *>("DtLinhasIni")->setDate(from);
        plant->findChild<gui::DateField *>("DtLinhasFim")->setDate(to);
        script->answers = std::move(answers);
        plant->btResultadoLinhasClick();
        EXPECT_TRUE(waitIdle());
        QCoreApplication::processEvents();
        return plant;
    }

    std::vector<gui::HiddenWindow *> windows;
    gui::DatabaseWindow *eventWindow = nullptr;
    gui::FaultLogWindow *faultLog = nullptr;
    gui::DueListWindow *dueList = nullptr;
};

TEST_F(PlantLines, OneLineShowsNoSelector)
{
    start();
    EXPECT_FALSE(w<QComboBox>("cbLinha")->isVisibleTo(window.get()));
    EXPECT_FALSE(w<QLabel>("lbLinha")->isVisibleTo(window.get()));
    EXPECT_EQ(enabledUnitButtons(), allUnitButtons());
}

// A PC whose directory names no line, on a database of one named line: that
// line is another than its own, and the selector reaches it.
TEST_F(PlantLines, OneLineOfAnotherNameShowsTheSelector)
{
    setGeral({});
    writeLine(dir.databasePath(), "A", {"Injetora A1"}, 2, 40);
    start();
    EXPECT_TRUE(w<QComboBox>("cbLinha")->isVisibleTo(window.get()));
    EXPECT_EQ(lineEntries(), (QStringList{"A", "(sem nome)"}));
    chooseLine("A");
    EXPECT_EQ(listEntries(), (QStringList{"Tx_Todas", "Injetora A1"}));
}

// An office PC: its own (unnamed) line has no row in the database it reads,
// other lines have. It opens on the first of them, with the units off, rather
// than on an empty line listing the template's machines.
TEST_F(PlantLines, AnOfficePcOpensOnTheFirstLineThatHasData)
{
    setGeral({});
    writeLine(dir.databasePath(), "B", {"Torno B1"}, 5, 70);
    writeLine(dir.databasePath(), "A", {"Injetora A1", "Injetora A2"}, 2, 40);
    start();
    openWindows();
    QCoreApplication::processEvents();
    ASSERT_TRUE(waitIdle());
    QCoreApplication::processEvents();
    EXPECT_EQ(w<QComboBox>("cbLinha")->currentText(), "A");
    EXPECT_EQ(lineEntries(), (QStringList{"A", "B", "(sem nome)"}));
    EXPECT_EQ(host->station().line(), "A");
    EXPECT_EQ(listEntries(), (QStringList{"Tx_Todas", "Injetora A1", "Injetora A2"}));
    EXPECT_EQ(enabledUnitButtons(), QStringList{});
    EXPECT_FALSE(w<QPushButton>("Button3")->isEnabled()) << "Coletar Dados";
    EXPECT_EQ(dueRows(), (QStringList{"1 Injetora A1 Oleo A"}));
    EXPECT_EQ(faultRows(), (QStringList{"1 Injetora A1 Horimetro"}));
    // Its own line stays within reach, its units on there.
    chooseLine("(sem nome)");
    EXPECT_EQ(enabledUnitButtons(), allUnitButtons());
    EXPECT_EQ(script->shown, QStringList{});
}

TEST_F(PlantLines, ChosenLineShowsItsMachinesFiguresAndRowsAndTurnsUnitsOff)
{
    writeLine(dir.databasePath(), "A", {"Injetora A1", "Injetora A2"}, 2, 40);
    writeLine(dir.databasePath(), "B", {"Torno B1"}, 5, 70);
    start();
    openWindows();
    auto *c = w<QComboBox>("cbLinha");
    EXPECT_TRUE(c->isVisibleTo(window.get()));
    EXPECT_EQ(w<QLabel>("lbLinha")->text(), "Linha:");
    // This PC's own line is the unnamed one of its settings.
    EXPECT_EQ(lineEntries(), (QStringList{"(sem nome)", "A", "B"}));
    EXPECT_EQ(c->currentText(), "(sem nome)");
    const QStringList fileBefore = file(dir.machineListPath());

    chooseLine("B");
    EXPECT_EQ(listEntries(), (QStringList{"Tx_Todas", "Torno B1"}));
    // Another line's units are not on this port.
    EXPECT_EQ(enabledUnitButtons(), QStringList{});
    EXPECT_EQ(results(), (QStringList{"5:00", "70", "1 Torno B1 70 5:00"}));
    EXPECT_EQ(eventRows(), (QStringList{"1 Torno B1", "1 Torno B1", "1 Torno B1"}));
    EXPECT_EQ(faultRows(), (QStringList{"1 Torno B1 Horimetro"}));
    EXPECT_EQ(dueRows(), (QStringList{"1 Torno B1 Oleo B"}));

    chooseLine("A");
    EXPECT_EQ(listEntries(), (QStringList{"Tx_Todas", "Injetora A1", "Injetora A2"}));
    // B's figures do not stay beside A's machines.
    EXPECT_EQ(w<QTableWidget>("tbComparativo")->rowCount(), 0);
    EXPECT_EQ(w<QLineEdit>("teTrabalhoSexa")->text(), "");
    EXPECT_EQ(results(), (QStringList{"2:00", "40", "1 Injetora A1 40 2:00"}));
    EXPECT_EQ(eventRows(), (QStringList{"1 Injetora A1", "1 Injetora A1", "1 Injetora A1"}));
    EXPECT_EQ(faultRows(), (QStringList{"1 Injetora A1 Horimetro"}));
    EXPECT_EQ(dueRows(), (QStringList{"1 Injetora A1 Oleo A"}));

    // Back on its own line: its list file, its (empty) tables, the units on.
    chooseLine("(sem nome)");
    EXPECT_EQ(listEntries(), (QStringList{"Tx_Todas", "Prensa 1", "Prensa 2", "Torno 3", "Solda 4", "Fresa 5"}));
    EXPECT_EQ(enabledUnitButtons(), allUnitButtons());
    EXPECT_EQ(eventRows(), QStringList{});
    EXPECT_EQ(faultRows(), QStringList{});
    EXPECT_EQ(dueRows(), QStringList{});
    EXPECT_EQ(file(dir.machineListPath()), fileBefore);
    EXPECT_EQ(script->shown, QStringList{});
}

// A scheduled collection falls due while another line is shown: it waits for
// this line, so that its events are stored once, under this line's name.
TEST_F(PlantLines, ScheduledCollectionWaitsUntilItsOwnLineIsShown)
{
    for (const auto &[k, v] :
         {std::pair{"Selecao1", "1,"}, {"CompSelec1", "1"}, {"Turno1on", "1"}, {"Horario1", "14:00:00"}})
        ASSERT_TRUE(settings::writeKey(dir.settingsPath(), k, v));
    writeLine(dir.databasePath(), "B", {"Torno B1"}, 5, 70);
    const QDateTime before(QDate(2026, 12, 14), QTime(13, 59, 59));
    clock.v.setWallTime(before);
    network.unit(1)->fillLogger(before, 1, 7);
    const QByteArray logger = network.unit(1)->logger;
    ASSERT_FALSE(logger.isEmpty());
    start();
    openWindows();
    gui::ScheduleWindow *colAut = nullptr;
    for (gui::HiddenWindow *h : windows)
        if (auto *s = qobject_cast<gui::ScheduleWindow *>(h))
            colAut = s;
    ASSERT_TRUE(colAut);
    auto rows = [&](const char *line) {
        Database db;
        EXPECT_TRUE(db.open(dir.databasePath()));
        QSqlQuery q(db.connection());
        q.prepare(QStringLiteral("SELECT COUNT(*) FROM tbHorimetro WHERE Linha = ?"));
        q.addBindValue(QString::fromLatin1(line));
        return q.exec() && q.next() ? q.value(0).toInt() : -1;
    };
    colAut->Timer1Timer();
    ASSERT_TRUE(waitIdle());

    chooseLine("B");
    clock.v.setWallTime(before.addSecs(1));
    colAut->Timer1Timer();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(network.unit(1)->logger, logger) << "collected while line B was shown";
    EXPECT_EQ(rows("B"), 3);
    EXPECT_EQ(rows(""), 0);

    chooseLine("(sem nome)");
    clock.v.setWallTime(before.addSecs(2));
    colAut->Timer1Timer();
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(network.unit(1)->logger.isEmpty());
    EXPECT_GT(rows(""), 0);
    EXPECT_EQ(rows("B"), 3);
    const int stored = rows("");
    colAut->Timer1Timer();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(rows(""), stored) << "the same slot collected twice";
    EXPECT_EQ(file(dir.logPath()).filter("Coleta automatica T1 iniciada").size(), 1);
}

// Fault polling left on skips its minutes while another line is shown: its
// rows would carry that line's name.
TEST_F(PlantLines, FaultPollingSkipsWhileAnotherLineIsShown)
{
    writeLine(dir.databasePath(), "B", {"Torno B1"}, 5, 70);
    start();
    auto *tab = window->findChild<gui::FalhasTab *>();
    ASSERT_TRUE(tab);
    auto faults = [&](const char *line) {
        Database db;
        EXPECT_TRUE(db.open(dir.databasePath()));
        QSqlQuery q(db.connection());
        q.prepare(QStringLiteral("SELECT COUNT(*) FROM tbFalhas WHERE Linha = ?"));
        q.addBindValue(QString::fromLatin1(line));
        return q.exec() && q.next() ? q.value(0).toInt() : -1;
    };
    auto tick = [&] {
        tab->Timer2Timer();
        ASSERT_TRUE(waitIdle());
    };
    clickMachine(1);
    w<QLineEdit>("teFalhas")->setText("1");
    w<QCheckBox>("ckbSinalPopup")->setChecked(false);
    press("btFalhas");
    tick();
    EXPECT_EQ(faults(""), 1);

    chooseLine("B");
    clickMachine(1); // the address of one of B's units, and of one on this port
    tick();
    EXPECT_EQ(faults("B"), 1);
    EXPECT_EQ(faults(""), 1);

    chooseLine("(sem nome)");
    clickMachine(1);
    tick();
    EXPECT_EQ(faults(""), 2);
    EXPECT_EQ(faults("B"), 1);
}

TEST_F(PlantLines, OfficePcWithoutPortReadsTheCentralDatabase)
{
    TestDatabase central(Backend::PostgreSQL);
    QM_REQUIRE_DATABASE(central);
    writeLine(central.path(), "A", {"Injetora A1"}, 3, 25);
    writeLine(central.path(), "B", {"Torno B1"}, 1, 9);
    ASSERT_TRUE(settings::writeKey(dir.settingsPath(), QStringLiteral("Caminho"), central.path()));
    ASSERT_TRUE(settings::writeKey(dir.settingsPath(), QStringLiteral("Linha"), QStringLiteral("A")));
    writeTextLines(dir.machineListPath(), {"Tx_Todas", "Injetora A1"});
    port.setPresent({});
    start(); // no E023: a start-up dialog would fail the script
    EXPECT_EQ(script->shown, QStringList{});
    EXPECT_EQ(statusLines()[0], "Info|Sem porta serial: somente leitura do banco central");
    EXPECT_EQ(lineEntries(), (QStringList{"A", "B"}));
    EXPECT_EQ(enabledUnitButtons(), QStringList{});
    openWindows();

    chooseLine("B");
    EXPECT_EQ(listEntries(), (QStringList{"Tx_Todas", "Torno B1"}));
    EXPECT_EQ(results(), (QStringList{"1:00", "9", "1 Torno B1 9 1:00"}));
    EXPECT_EQ(faultRows(), (QStringList{"1 Torno B1 Horimetro"}));
    // Its own line is no port's either: the units stay off.
    chooseLine("A");
    EXPECT_EQ(enabledUnitButtons(), QStringList{});
    EXPECT_EQ(results(), (QStringList{"3:00", "25", "1 Injetora A1 25 3:00"}));
    EXPECT_EQ(eventRows(), (QStringList{"1 Injetora A1", "1 Injetora A1", "1 Injetora A1"}));
    EXPECT_EQ(dueRows(), (QStringList{"1 Injetora A1 Oleo A"}));

    // Every line at once.
    gui::PlantWindow *plant = plantResults(QDate(2017, 3, 7), QDate(2017, 3, 7));
    ASSERT_TRUE(plant);
    auto *table = plant->findChild<QTableWidget *>("gdLinhas");
    QStringList rows;
    for (int r = 0; r < table->rowCount(); ++r)
        rows << table->item(r, 0)->text() + " " + table->item(r, 2)->text() + " " + table->item(r, 3)->text() + " "
                    + table->item(r, 4)->text();
    // Each line ends in its total (no piece sum).
    EXPECT_EQ(rows, (QStringList{"A Injetora A1 25 3:00", "A Total  3:00", "B Torno B1 9 1:00", "B Total  1:00"}));
    QStringList due;
    auto *dueTable = plant->findChild<QTableWidget *>("gdManLinhas");
    for (int r = 0; r < dueTable->rowCount(); ++r)
        due << dueTable->item(r, 0)->text() + " " + dueTable->item(r, 3)->text();
    EXPECT_EQ(due, (QStringList{"A Oleo A", "B Oleo B"}));
    EXPECT_EQ(plant->findChild<QTableWidget *>("gdFalhasLinhas")->rowCount(), 2);

    // A converter plugged in and chosen: the units of this PC's own line are on again.
    port.setPresent({"COM3"});
    auto *ports = w<QComboBox>("ComComboBox1");
    ports->showPopup();
    auto *view = ports->view();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(0, 0)).center());
    ASSERT_TRUE(waitIdle());
    QCoreApplication::processEvents();
    EXPECT_EQ(port.portName(), "COM3");
    EXPECT_EQ(enabledUnitButtons(), allUnitButtons());
    EXPECT_EQ(script->shown, QStringList{});
}

// "Todas as linhas": every line's machines in one table, the line first, and its
// CSV byte for byte what `results --all-lines` prints for the same directory.
TEST_F(PlantLines, AllLinesWindowShowsEveryLineAsTheCommandLinePrintsIt)
{
    writeLine(dir.databasePath(), "A", {"Injetora A1", "Injetora A2"}, 2, 40);
    writeLine(dir.databasePath(), "B", {"Torno B1"}, 5, 70);
    start();
    EXPECT_TRUE(w<QPushButton>("btTodasLinhas")->isVisibleTo(window.get()));
    EXPECT_EQ(w<QPushButton>("btTodasLinhas")->text(), "Todas as linhas");
    clickMachine(2);
    gui::PlantWindow *plant = plantResults(QDate(2017, 3, 7), QDate(2017, 3, 7));
    ASSERT_TRUE(plant);
    EXPECT_EQ(plant->windowTitle(), "Todas as linhas");

    auto *table = plant->findChild<QTableWidget *>("gdLinhas");
    ASSERT_TRUE(table);
    EXPECT_EQ(table->horizontalHeaderItem(0)->text(), "Linha");
    QStringList rows;
    for (int r = 0; r < table->rowCount(); ++r)
        rows << QStringList{table->item(r, 0)->text(), table->item(r, 1)->text(), table->item(r, 2)->text(),
                            table->item(r, 3)->text(), table->item(r, 4)->text()}
                    .join(QLatin1Char('|'));
    // Each line ends in its total, which the export leaves out as the command line does.
    EXPECT_EQ(rows, (QStringList{"(sem nome)|1|Prensa 1||0:00", "(sem nome)|2|Prensa 2||0:00",
                                 "(sem nome)|3|Torno 3||0:00", "(sem nome)|4|Solda 4||0:00",
                                 "(sem nome)|5|Fresa 5||0:00", "(sem nome)||Total||0:00", "A|1|Injetora A1|40|2:00",
                                 "A|2|Injetora A2||0:00", "A||Total||2:00", "B|1|Torno B1|70|5:00", "B||Total||5:00"}));
    // A total is the sum of its line's machines, column by column.
    ASSERT_EQ(table->item(8, 2)->text(), "Total");
    for (int c : {5, 7, 9, 11, 16}) {
        double sum = 0;
        for (int r = 6; r <= 7; ++r)
            sum += QLocale().toDouble(table->item(r, c)->text());
        EXPECT_NEAR(QLocale().toDouble(table->item(8, c)->text()), sum, 0.0015) << c;
    }
    EXPECT_EQ(plant->findChild<QLabel *>("lbLinhas")->text(), "8 maquina(s) em 3 linha(s)");
    // The main window's list and selection are untouched.
    EXPECT_EQ(listEntries(), (QStringList{"Tx_Todas", "Prensa 1", "Prensa 2*", "Torno 3", "Solda 4", "Fresa 5"}));
    EXPECT_EQ(host->station().machines.currentItem(), 2);
    EXPECT_EQ(host->station().line(), "");

    const QString csv = tmp.filePath(QStringLiteral("linhas.csv"));
    plant->setCsvPath(csv);
    plant->btExportaLinhasClick();
    EXPECT_EQ(plant->findChild<QLabel *>("lbLinhas")->text(), "CSV gravado: " + csv);
    QProcess cli;
    cli.start(QStringLiteral(QM_CLI_BINARY),
              {"--dados", dir.dir, "results", "--all-lines", "--from", "07/03/2017", "--to", "07/03/2017"});
    ASSERT_TRUE(cli.waitForFinished(60000));
    EXPECT_EQ(cli.exitCode(), 0);
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), ("\xEF\xBB\xBF" + cli.readAllStandardOutput()).toStdString());

    // Every line's fault log and due list (as its last report stored it), read when the window opened; the
    // faults as the command line lists them.
    auto cells = [&](const char *name) {
        QStringList rows;
        auto *t = plant->findChild<QTableWidget *>(name);
        for (int r = 0; r < t->rowCount(); ++r) {
            QStringList row;
            for (int c = 0; c < t->columnCount(); ++c)
                row << t->item(r, c)->text();
            rows << row.join(QLatin1Char(';'));
        }
        return rows;
    };
    auto listed = [&](const QStringList &command) {
        QProcess p;
        p.start(QStringLiteral(QM_CLI_BINARY), QStringList{"--dados", dir.dir} + command + QStringList{"--all-lines"});
        EXPECT_TRUE(p.waitForFinished(60000));
        QStringList rows = QString::fromUtf8(p.readAllStandardOutput()).split("\r\n", Qt::SkipEmptyParts);
        rows.removeFirst();
        return rows;
    };
    const QStringList faultRows = cells("gdFalhasLinhas");
    ASSERT_EQ(faultRows.size(), 2);
    EXPECT_TRUE(faultRows[0].startsWith("A;")) << faultRows[0].toStdString();
    EXPECT_TRUE(faultRows[0].endsWith(";1;Injetora A1;07/03/2017;09:00:00;Horimetro;")) << faultRows[0].toStdString();
    EXPECT_TRUE(faultRows[1].endsWith(";1;Torno B1;07/03/2017;09:00:00;Horimetro;")) << faultRows[1].toStdString();
    EXPECT_EQ(faultRows, listed({"faults", "list"}));
    EXPECT_EQ(cells("gdManLinhas"), (QStringList{"A;1;Injetora A1;Oleo A;100;-5", "B;1;Torno B1;Oleo B;100;-5"}));
    EXPECT_EQ(script->shown, QStringList{});
}

// "Todas as linhas" opens on the main window's range, and its pages say when no
// line has a fault row or a due item.
TEST_F(PlantLines, AllLinesWindowOpensOnTheMainRangeAndNamesEmptyPages)
{
    {
        Database db;
        ASSERT_TRUE(db.open(dir.databasePath()));
        db.setLine(QStringLiteral("A"));
        ASSERT_TRUE(MachineTable(db).put(1, QStringLiteral("Injetora A1")));
    }
    start();
    w<gui::DateField>("DtEditIni")->setDate(QDate(2017, 3, 1));
    w<gui::DateField>("DtEditFim")->setDate(QDate(2017, 3, 7));
    press("btTodasLinhas");
    gui::PlantWindow *plant = window->plantWindow();
    ASSERT_TRUE(plant);
    ASSERT_TRUE(waitIdle());
    QCoreApplication::processEvents();
    EXPECT_EQ(plant->findChild<gui::DateField *>("DtLinhasIni")->text(), "01/03/2017");
    EXPECT_EQ(plant->findChild<gui::DateField *>("DtLinhasFim")->text(), "07/03/2017");
    EXPECT_EQ(plant->findChild<QTableWidget *>("gdFalhasLinhas")->rowCount(), 0);
    EXPECT_EQ(plant->findChild<QLabel *>("lbFalhasLinhas")->text(), "nenhuma falha");
    EXPECT_EQ(plant->findChild<QTableWidget *>("gdManLinhas")->rowCount(), 0);
    EXPECT_EQ(plant->findChild<QLabel *>("lbManLinhas")->text(), "nenhuma manutencao vencida");

    // Open, it keeps its own range; opened again, it takes the main window's anew.
    plant->findChild<gui::DateField *>("DtLinhasIni")->setDate(QDate(2017, 3, 5));
    press("btTodasLinhas");
    EXPECT_EQ(plant->findChild<gui::DateField *>("DtLinhasIni")->text(), "05/03/2017");
    plant->close();
    press("btTodasLinhas");
    EXPECT_EQ(plant->findChild<gui::DateField *>("DtLinhasIni")->text(), "01/03/2017");

    // With rows, the pages say nothing more than their rows.
    writeLine(dir.databasePath(), "B", {"Torno B1"}, 5, 70);
    plant->btAtualizaFalhasLinhasClick();
    plant->btAtualizaManLinhasClick();
    ASSERT_TRUE(waitIdle());
    QCoreApplication::processEvents();
    EXPECT_EQ(plant->findChild<QTableWidget *>("gdFalhasLinhas")->rowCount(), 1);
    EXPECT_EQ(plant->findChild<QLabel *>("lbFalhasLinhas")->text(), "");
    EXPECT_EQ(plant->findChild<QLabel *>("lbManLinhas")->text(), "");
    EXPECT_EQ(script->shown, QStringList{});
}

TEST_F(PlantLines, AllLinesWindowRefusesARangeBackwards)
{
    writeLine(dir.databasePath(), "A", {"Injetora A1"}, 2, 40);
    start();
    gui::PlantWindow *plant = plantResults(QDate(2017, 3, 8), QDate(2017, 3, 7), {D::ok()});
    ASSERT_TRUE(plant);
    EXPECT_EQ(script->shown,
              QStringList{okBox("Datas invalidas: use DD/MM/AAAA, a data final igual ou depois da inicial")});
    EXPECT_EQ(plant->findChild<QTableWidget *>("gdLinhas")->rowCount(), 0);
}

TEST_F(PlantLines, WithoutPortOnAFileStartUpStillStopsAtE023)
{
    port.setPresent({});
    start({D::ok()});
    EXPECT_EQ(script->shown, QStringList{okBox(kE023)});
    EXPECT_EQ(statusLines()[0].section('|', 1), "");
}

} // namespace
} // namespace qm::test
