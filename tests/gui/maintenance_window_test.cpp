// The maintenance window and the due list on the station thread: opened only for
// a unit that answers, the task names painted by how due they are, an edit kept
// when another unit is selected, the ATENCAO questions, and "Relatorio Todos"
// with a unit that is not on the line.

#include "gui_harness.h"

#include "core/maintenance/due_list.h"
#include "core/maintenance/maintenance_plans.h"
#include "gui/due_list_window.h"
#include "gui/maintenance_window.h"
#include "gui/other_windows.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardItemModel>
#include <QTableView>

namespace qm {
namespace {

using D = test::DialogScript;

// Fixture that, before the station starts, enrolls units 1 and 4 with planted totals and four
// maintenance items, then finds the maintenance and due-list windows among those
// createOtherWindows returns; the tests drive them through their buttons and read back both the
// grids and the database.
class MaintenanceGui : public test::Gui {
protected:
    void SetUp() override
    {
        // The units' hour meters stand at zero: a refresh keeps the planted totals.
        for (const auto &u : network.units())
            u->hourMeterRunning = false;
        // The tables are written through a connection of the test's own before start(), so the
        // windows made afterwards load these rows.
        Database db;
        ASSERT_TRUE(db.open(dir.databasePath()));
        MaintenanceTables t(db);
        // Unit 1 gets 1000 h and unit 4 gets 50 h; `auto u = *t.unit(a)` is a copy, so saveTotals
        // is what writes the changed TotOn back.
        for (const auto &[a, tot] : {std::pair{1, 1000.0}, {4, 50.0}}) {
            ASSERT_TRUE(t.enroll(a, QStringLiteral("Maquina %1").arg(a)));
            auto u = *t.unit(a);
            u.TotOn = tot;
            ASSERT_TRUE(t.saveTotals(u));
        }
        // Hours left are start + interval - TotOn: 900.009 + 100 - 1000 = 0.009, 905 + 100 - 1000
        // = 5, 887.5 + 100 - 1000 = -12.5.
        ASSERT_TRUE(t.addItem({0, 1, QStringLiteral("Oleo"), 100, 900.009, std::nullopt}));  // 0.009 h left
        ASSERT_TRUE(t.addItem({0, 1, QStringLiteral("Filtro"), 100, 905, std::nullopt}));    // 5 h left
        ASSERT_TRUE(t.addItem({0, 1, QStringLiteral("Correia"), 100, 887.5, std::nullopt})); // -12.5: overdue
        // Graxa for unit 4: 0 + 10 - 50 = -40, the figure the due list shows for it.
        ASSERT_TRUE(t.addItem({0, 4, QStringLiteral("Graxa"), 10, 0, std::nullopt}));
        start();
        windows = gui::createOtherWindows(*host, window.get());
        // Lets the station thread finish what building the windows queued before the windows are
        // searched.
        ASSERT_TRUE(waitIdle());
        // The windows are told apart only by objectName, and the static_casts rely on those names
        // belonging to these classes.
        for (gui::HiddenWindow *h : windows) {
            if (h->objectName() == QLatin1String("FrmManut"))
                manut = static_cast<gui::MaintenanceWindow *>(h);
            if (h->objectName() == QLatin1String("frmSinal"))
                sinal = static_cast<gui::DueListWindow *>(h);
        }
        // Both windows must be found, since every test below uses them without a null check.
        ASSERT_TRUE(manut && sinal);
    }
    // The fixture owns the windows createOtherWindows returned and deletes them here, before the
    // base harness is torn down.
    ~MaintenanceGui() override
    {
        for (gui::HiddenWindow *h : windows)
            delete h;
    }
    // Precondition: the window has a QTableView of that name whose model is a QStandardItemModel.
    QStandardItemModel *model(QWidget *window, const char *grid)
    {
        return static_cast<QStandardItemModel *>(window->findChild<QTableView *>(QString::fromLatin1(grid))->model());
    }
    // Flattens a grid into one string per row with cells joined by '|', so whole rows compare as
    // text; callers use section('|', n) to drop the leading columns.
    QStringList rows(QWidget *window, const char *grid)
    {
        QStringList r;
        QStandardItemModel *m = model(window, grid);
        for (int i = 0; i < m->rowCount(); ++i) {
            QStringList cells;
            for (int c = 0; c < m->columnCount(); ++c)
                cells << m->item(i, c)->text();
            r << cells.join('|');
        }
        return r;
    }
    // Queues the dialog answers, clicks, then waits on both sides of processEvents so that work
    // the click sent to the station and the replies it posted back to the GUI both finish; an
    // answer still queued means an expected dialog never appeared.
    void pressIn(QWidget *window, const char *name, std::deque<D::Answer> answers = {})
    {
        script->answers = std::move(answers);
        QTest::mouseClick(window->findChild<QPushButton *>(QString::fromLatin1(name)), Qt::LeftButton);
        EXPECT_TRUE(waitIdle());
        QCoreApplication::processEvents();
        EXPECT_TRUE(waitIdle());
        EXPECT_TRUE(script->answers.empty()) << "dialogs not shown";
    }
    // Reads a unit's items straight from the database as "name start left", with -1 for an absent
    // value, so tests see what was written rather than what the grid shows; numbers keep a point
    // here, not the grid's comma.
    QStringList items(int address)
    {
        Database db;
        QStringList r;
        if (db.open(dir.databasePath()))
            MaintenanceTables(db).forEachItem(address, [&](const MaintenanceItem &i) {
                r << QStringLiteral("%1 %2 %3")
                         .arg(i.Manutencao)
                         .arg(i.TempoIni.value_or(-1))
                         .arg(i.TempoRes.value_or(-1));
            });
        return r;
    }
    // The text the dialog script records for a Yes/No question titled ATENCAO: title, text and
    // button labels.
    static QString atencao(const QString &text) { return "ATENCAO|" + text + "|&Sim,&Não"; }

    std::vector<gui::HiddenWindow *> windows;
    gui::MaintenanceWindow *manut = nullptr;
    gui::DueListWindow *sinal = nullptr;
};

// Fixture without the planted rows, for a test that drops tables before anything starts.
class MaintenanceStartGui : public test::Gui {};

TEST_F(MaintenanceStartGui, TablesThatCannotBeReadAreNamedWhenTheWindowsAreMade)
{
    {
        Database db;
        ASSERT_TRUE(db.open(dir.databasePath()));
        ASSERT_TRUE(QSqlQuery(db.connection()).exec(QStringLiteral("DROP TABLE Manutencao")));
        ASSERT_TRUE(QSqlQuery(db.connection()).exec(QStringLiteral("DROP TABLE ManSinal")));
    }
    start();
    // One OK is queued for each error box expected while the windows are made.
    script->answers = {D::ok(), D::ok()};
    const std::vector<gui::HiddenWindow *> windows = gui::createOtherWindows(*host, window.get());
    EXPECT_TRUE(waitIdle());
    QCoreApplication::processEvents();
    EXPECT_TRUE(waitIdle());
    // Two separate boxes, in this order, one for each dropped table.
    EXPECT_EQ(script->shown,
              (QStringList{test::okBox("Verifique se o banco de dados esta no diretorio correto ou se esta aberto. E052"),
                           test::okBox("Verifique o caminho informado para o banco de dados. E055")}));
    for (gui::HiddenWindow *h : windows)
        delete h;
}

TEST_F(MaintenanceGui, OpensForAnAnsweringUnitWithItsItemsPainted)
{
    // Before the first recomputation the hours left are empty, in the normal colour.
    EXPECT_EQ(rows(manut, "DBGManute").value(0).section('|', 2), "Oleo|100|900,009|");
    // An invalid QVariant from the draw hook means the cell keeps the normal colour.
    EXPECT_FALSE(manut->DBGManuteDrawColumnCell(0, 2).isValid());

    // Unit 4 is not on the line: the window stays hidden.
    clickMachine(4);
    press("BtManut");
    EXPECT_FALSE(manut->isVisible());
    EXPECT_EQ(w<QLineEdit>("edTotOn")->text(), "00:00:00");

    clickMachine(1);
    press("BtManut");
    // Opening goes through the station thread, so the window appears asynchronously.
    ASSERT_TRUE(test::waitUntil([&] { return manut->isVisible(); }));
    EXPECT_EQ(w<QPushButton>("BtManut")->text(), "Manut(fechar)");
    EXPECT_EQ(rows(manut, "DBGMain"), (QStringList{"1|Maquina 1|1000|0|0|0|0|0", "4|Maquina 4|50|0|0|0|0|0"}));
    QStringList names;
    for (const QString &r : rows(manut, "DBGManute"))
        names << r.section('|', 2);
    // 0.009 h left is shown rounded to 0, and -12.5 keeps its sign.
    EXPECT_EQ(names, (QStringList{"Oleo|100|900,009|0", "Filtro|100|905|5", "Correia|100|887,5|-12,5"}));
    auto *m = model(manut, "DBGManute");
    // Rows with 0 and -12.5 left are red and the row with 5 left is amber; only the name column is
    // painted, as the unbrushed column 3 shows.
    EXPECT_EQ(m->item(0, 2)->foreground().color(), gui::kDueRed);
    EXPECT_EQ(m->item(1, 2)->foreground().color(), gui::kDueSoonAmber);
    EXPECT_EQ(m->item(2, 2)->foreground().color(), gui::kDueRed);
    EXPECT_EQ(m->item(0, 3)->foreground().style(), Qt::NoBrush);

    press("BtManut");
    EXPECT_FALSE(manut->isVisible());
    EXPECT_EQ(w<QPushButton>("BtManut")->text(), "Manut(abrir)");
    // No dialog appeared at any point of opening or closing.
    EXPECT_TRUE(script->shown.isEmpty());
}

TEST_F(MaintenanceGui, AnEditedRowIsWrittenWhenItsRowIsLeft)
{
    clickMachine(1);
    press("BtManut");
    ASSERT_TRUE(test::waitUntil([&] { return manut->isVisible(); }));
    // Edit mode needs a Yes to the ATENCAO question.
    pressIn(manut, "btManuEdit", {D::click(QMessageBox::Yes)});
    auto *grid = manut->findChild<QTableView *>(QStringLiteral("DBGManute"));
    grid->setCurrentIndex(grid->model()->index(1, 2));
    auto *m = model(manut, "DBGManute");
    m->item(1, 2)->setText(QStringLiteral("Filtro de oleo"));
    // Column 4 is the start: 0.5 is read as one half.
    m->item(1, 4)->setText(QStringLiteral("0.5")); // a point is the decimal separator too
    EXPECT_EQ(items(1).value(1), "Filtro 905 5") << "nothing written while the row is current";
    // Leaving the row is what commits the edit.
    grid->setCurrentIndex(grid->model()->index(2, 2));
    ASSERT_TRUE(waitIdle());
    // Only the name and start were written; hours left stays at the stored 5 and is not recomputed
    // from the new start.
    EXPECT_EQ(items(1), (QStringList{"Oleo 900.009 0", "Filtro de oleo 0.5 5", "Correia 887.5 -12.5"}));
    EXPECT_TRUE(script->shown == QStringList{atencao(kAskEdit)}) << script->shown.join('\n').toStdString();
}

TEST_F(MaintenanceGui, ShowsTotalsAnotherOperationChanged)
{
    clickMachine(1);
    press("BtManut");
    ASSERT_TRUE(test::waitUntil([&] { return manut->isVisible(); }));
    ASSERT_EQ(rows(manut, "DBGMain").value(0), "1|Maquina 1|1000|0|0|0|0|0");
    // An operation of the main window writes new totals (as "Horimetro" does).
    host->run([](Station &s) {
        MaintenanceTables t(s.db);
        auto u = *t.unit(1);
        u.TotOn = 1234.5;
        t.saveTotals(u);
    });
    ASSERT_TRUE(waitIdle());
    // The window picks up the new total by itself; polling allows for the refresh arriving later.
    // 1234.5 shows as 1234,5.
    EXPECT_TRUE(test::waitUntil([&] { return rows(manut, "DBGMain").value(0) == "1|Maquina 1|1234,5|0|0|0|0|0"; }))
        << rows(manut, "DBGMain").join(' ').toStdString();
    EXPECT_TRUE(script->shown.isEmpty());
}

TEST_F(MaintenanceGui, AnEditIsKeptWhenAnotherUnitIsSelectedAndReiniciarRestarts)
{
    clickMachine(1);
    press("BtManut");
    ASSERT_TRUE(test::waitUntil([&] { return manut->isVisible(); }));
    // A No to the question leaves edit mode off.
    pressIn(manut, "btManuEdit", {D::click(QMessageBox::No)});
    EXPECT_FALSE(manut->editMode());
    pressIn(manut, "btManuEdit", {D::click(QMessageBox::Yes)});
    EXPECT_TRUE(manut->editMode());
    EXPECT_EQ(script->shown, (QStringList{atencao(kAskEdit), atencao(kAskEdit)}));

    // Typed into the grid, then unit 4 selected.
    auto *m = model(manut, "DBGManute");
    m->item(1, 2)->setText(QStringLiteral("Filtro de ar"));
    // Column 3 is the interval; it is not in items() output, but it shows up later through the
    // restart.
    m->item(1, 3)->setText(QStringLiteral("250,5"));
    auto *units = manut->findChild<QTableView *>(QStringLiteral("DBGMain"));
    units->setCurrentIndex(units->model()->index(1, 0));
    // Waits for both the station to go idle and the selection change to reach the window.
    ASSERT_TRUE(test::waitUntil([&] { return !host->busy() && manut->currentUnit() == 4; }));
    // Selecting another unit wrote the typed name; start and left are still 905 and 5.
    EXPECT_EQ(items(1).value(1), "Filtro de ar 905 5");

    // Back on unit 1: "Reiniciar" restarts the current item from TotOn.
    units->setCurrentIndex(units->model()->index(0, 0));
    ASSERT_TRUE(test::waitUntil([&] { return !host->busy() && manut->currentUnit() == 1; }));
    auto *grid = manut->findChild<QTableView *>(QStringLiteral("DBGManute"));
    grid->setCurrentIndex(grid->model()->index(2, 2));
    script->shown.clear();
    // btGravar asks the restart question and, on Yes, leaves edit mode.
    pressIn(manut, "btGravar", {D::click(QMessageBox::Yes)});
    EXPECT_FALSE(manut->editMode());
    EXPECT_EQ(script->shown, QStringList{atencao(kAskRestart)});
    // Correia restarts at TotOn 1000 with 1000 + 100 - 1000 = 100 left; Filtro de ar is recomputed
    // with the interval kept earlier: 905 + 250.5 - 1000 = 155.5.
    EXPECT_EQ(items(1), (QStringList{"Oleo 900.009 0", "Filtro de ar 905 155.5", "Correia 1000 100"}));

    // "Deletar Servo" answered No keeps everything; Yes leaves nothing of the unit.
    pressIn(manut, "btDeletarServo", {D::click(QMessageBox::No)});
    EXPECT_EQ(items(1).size(), 3);
    pressIn(manut, "btDeletarServo", {D::click(QMessageBox::Yes)});
    EXPECT_TRUE(items(1).isEmpty());
    // Deleting unit 1 removes its row, and the selection moves to the remaining unit 4.
    EXPECT_EQ(rows(manut, "DBGMain"), QStringList{"4|Maquina 4|50|0|0|0|0|0"});
    EXPECT_EQ(manut->currentUnit(), 4);
}

TEST_F(MaintenanceGui, RelatorioTodosNamesTheSilentUnitAndWritesThePdf)
{
    // The due list is opened from the main window's button, not from the maintenance window.
    press("btAtualizaMan");
    ASSERT_TRUE(test::waitUntil([&] { return sinal->isVisible(); }));
    EXPECT_EQ(sinal->windowTitle(), "Sinalizacao");
    QStringList listed;
    // section('|', 1) drops the first column of each row.
    for (const QString &r : rows(sinal, "DBGrid1"))
        listed << r.section('|', 1);
    // Worst first; unit 4 keeps its stored totals and its overdue item is listed.
    EXPECT_EQ(listed, (QStringList{"4|Maquina 4|Graxa|0|-40", "1|Maquina 1|Correia|887,5|-12,5",
                                   "1|Maquina 1|Oleo|900,009|0"}));
    // The three listed rows are counted, Oleo included with its 0.009 h shown as 0; Filtro, with 5
    // h left, is not listed.
    EXPECT_EQ(sinal->findChild<QLabel *>(QStringLiteral("lbStatus"))->text(),
              "3 manutencao(oes) vencida(s). Sem resposta (totais anteriores): 4 - Maquina 4");
    EXPECT_EQ(w<QLineEdit>("edTotOn")->text(), "Total On");

    const QString pdf = tmp.filePath(QStringLiteral("lista.pdf"));
    sinal->setPdfPath(pdf);
    bool written = false;
    // Connected before the press so the result signal cannot be missed; ok reports whether the
    // file was written.
    QObject::connect(sinal, &gui::DueListWindow::pdfWritten, [&](const QString &, bool ok) { written = ok; });
    pressIn(sinal, "btSalvarPdf");
    // The PDF is written asynchronously, so the test waits for the signal before checking the file
    // size.
    ASSERT_TRUE(test::waitUntil([&] { return written; }));
    EXPECT_GT(QFileInfo(pdf).size(), 0);

    // Without the template there is no report.
    ASSERT_TRUE(QFile::remove(dir.file(kReportTemplate)));
    // One OK is queued for the E054 box that the missing template brings up.
    pressIn(sinal, "btRelatorio", {D::ok()});
    EXPECT_EQ(script->shown.last(), test::okBox(kE054));
    pressIn(sinal, "btFecharRel");
    // btFecharRel hides the due list.
    EXPECT_FALSE(sinal->isVisible());
}

} // namespace
} // namespace qm
