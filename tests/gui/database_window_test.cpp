// The hour-meter table window and the main window's commands around it: the
// window shown and hidden from "Bd Tabela" (and Esc), edits typed into the grid
// written at once, the row colours, "Apagar Dados", "Caminho BD", and the log
// viewer, which never ends a process it did not start.

#include "gui_harness.h"

#include "core/settings/database_path.h"
#include "core/settings/settings_file.h"
#include "core/collect/event_purge.h"
#include "gui/database_window.h"
#include "gui/event_grid.h"
#include "gui/log_viewer.h"
#include "gui/other_windows.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QProcess>
#include <QStandardPaths>
#include <QScrollBar>
#include <QTableView>
#include <QWheelEvent>

namespace qm {
namespace {

using D = test::DialogScript;

QString question(const QString &text) { return gui::kDialogTitle + "|" + text + "|OK,Cancelar"; }

class DataBaseGui : public test::Gui {
protected:
    void open(int rows = 8)
    {
        addRows(rows);
        start();
        windows = gui::createOtherWindows(*host, window.get());
        ASSERT_TRUE(waitIdle());
        db = gui::databaseWindow();
        ASSERT_TRUE(db);
        ASSERT_TRUE(test::waitUntil([&] { return db->model().isOpen(); }));
    }
    ~DataBaseGui() override
    {
        for (gui::HiddenWindow *w : windows)
            delete w;
    }
    // Rows of each kind in turn; unit 3 for every third one.
    void addRows(int n)
    {
        EventTable t;
        ASSERT_TRUE(t.open(dir.databasePath()));
        std::vector<EventRow> rows;
        for (int i = 0; i < n; ++i) {
            EventRow r;
            r.Endereco = QString::number(i % 3 == 2 ? 3 : 1);
            r.NomeServo = QStringLiteral("Prensa");
            r.DataLin = QStringLiteral("07/03/2017");
            r.kind = EventKind(i % 4);
            r.time = QStringLiteral("10:00:00");
            rows.push_back(r);
        }
        ASSERT_TRUE(t.commit(rows, std::nullopt));
    }
    QVariant fileValue(const QString &path, qint64 id, const char *column)
    {
        Database d;
        if (!d.open(path))
            return QStringLiteral("<unreadable>");
        QSqlQuery q(d.connection());
        q.prepare(QStringLiteral("SELECT %1 FROM tbHorimetro WHERE id = ?").arg(QLatin1String(column)));
        q.addBindValue(id);
        return q.exec() && q.next() ? q.value(0) : QVariant(QStringLiteral("<no row>"));
    }
    int column(const char *name) { return int(db->model().columnNames().indexOf(QLatin1String(name))); }
    // The type SQLite holds in a cell of the file ("null", "text", "integer").
    QString fileType(const QString &path, qint64 id, const char *column)
    {
        Database d;
        if (!d.open(path))
            return QStringLiteral("<unreadable>");
        QSqlQuery q(d.connection());
        q.prepare(QStringLiteral("SELECT typeof(%1) FROM tbHorimetro WHERE id = ?").arg(QLatin1String(column)));
        q.addBindValue(id);
        return q.exec() && q.next() ? q.value(0).toString() : QStringLiteral("<no row>");
    }
    // Types `text` into a cell of the grid, over what it held (an empty
    // `text` clears it), and leaves it with Enter. Without `leave`, the editor
    // stays open with the text typed.
    void typeInto(int row, int col, const QString &text, bool leave = true)
    {
        QTableView *grid = db->grid();
        const QModelIndex index = grid->model()->index(row, col);
        grid->setCurrentIndex(index);
        grid->edit(index);
        auto *editor = qobject_cast<QLineEdit *>(grid->indexWidget(index));
        ASSERT_TRUE(editor);
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Delete);
        QTest::keyClicks(editor, text);
        if (leave)
            QTest::keyClick(editor, Qt::Key_Return);
        // The view commits on its next turn of the event loop.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QPushButton *b(const char *name) { return w<QPushButton>(name); }

    std::vector<gui::HiddenWindow *> windows;
    gui::DatabaseWindow *db = nullptr;
};

TEST_F(DataBaseGui, BdTabelaShowsAndHidesTheWindowAndEscPressesIt)
{
    open();
    EXPECT_FALSE(db->isVisible());
    // Created without reading a row.
    EXPECT_EQ(db->model().windowsRead(), 0);
    EXPECT_EQ(db->findChild<QLabel *>(QStringLiteral("Label2"))->text(), dir.databasePath());
    EXPECT_EQ(db->windowTitle(), QStringLiteral("Vanteko Q-7305   Tabela Horimetro"));
    QTest::mouseClick(b("Button7"), Qt::LeftButton);
    EXPECT_TRUE(db->isVisible());
    EXPECT_EQ(b("Button7")->text(), QStringLiteral("Bd Tabela (fechar)"));
    EXPECT_EQ(db->grid()->model()->rowCount(), 8);
    EXPECT_EQ(db->grid()->model()->columnCount(), 12);
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(db->isVisible());
    EXPECT_EQ(b("Button7")->text(), QStringLiteral("Bd Tabela (abrir)"));
    QTest::mouseClick(b("Button7"), Qt::LeftButton);
    db->close();
    EXPECT_EQ(b("Button7")->text(), QStringLiteral("BD Tabela (abrir)"));
}

TEST_F(DataBaseGui, AMissingTableIsE053AtCreation)
{
    {
        Database d;
        ASSERT_TRUE(d.open(dir.databasePath()));
        ASSERT_TRUE(QSqlQuery(d.connection()).exec(QStringLiteral("DROP TABLE tbHorimetro")));
    }
    start();
    script->answers = {D::ok()};
    windows = gui::createOtherWindows(*host, window.get());
    ASSERT_TRUE(test::waitUntil([&] { return script->answers.empty(); }));
    EXPECT_EQ(script->shown.last(), test::okBox(kE053));
}

TEST_F(DataBaseGui, RowsAreColouredByKind)
{
    open();
    db->show();
    QAbstractItemModel *m = db->grid()->model();
    auto bg = [&](int row, const char *col) { return m->data(m->index(row, column(col)), Qt::BackgroundRole); };
    // Row 0: Hon (grid colours); row 2: power-on of unit 3; row 3: power-off.
    EXPECT_FALSE(bg(0, "NomeServo").isValid());
    EXPECT_EQ(bg(2, "NomeServo").value<QColor>(), QColor(192, 220, 192));
    EXPECT_EQ(bg(2, "Endereco").value<QColor>(), QColor(166, 202, 240));
    EXPECT_EQ(bg(2, "HLinOn").value<QColor>(), QApplication::palette().color(QPalette::Button));
    EXPECT_EQ(bg(3, "DataLin").value<QColor>(), QColor(255, 128, 0));
    EXPECT_EQ(bg(3, "HLinOff").value<QColor>(), QApplication::palette().color(QPalette::Button));
}

TEST_F(DataBaseGui, ATypedEditIsInTheFileBeforeExpandirPurgeOrPathChange)
{
    open();
    QTest::mouseClick(b("Button7"), Qt::LeftButton);
    const QString file = dir.databasePath();

    typeInto(0, column("NomeServo"), QStringLiteral("Torno"));
    EXPECT_EQ(fileValue(file, 1, "NomeServo"), QVariant(QStringLiteral("Torno")));
    // Still in the editor when the box is pressed.
    typeInto(1, column("NomeServo"), QStringLiteral("Prensa 9"), false);
    auto *box = db->findChild<QCheckBox *>(QStringLiteral("ckbExpandir"));
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_EQ(box->text(), QStringLiteral("Desmarque para Colunas iguais"));
    EXPECT_TRUE(db->findChild<QLabel *>(QStringLiteral("Label3"))->isVisible());
    EXPECT_EQ(db->grid()->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
    EXPECT_EQ(fileValue(file, 1, "NomeServo"), QVariant(QStringLiteral("Torno")));
    EXPECT_EQ(fileValue(file, 2, "NomeServo"), QVariant(QStringLiteral("Prensa 9")));
    EXPECT_EQ(db->grid()->model()->data(db->grid()->model()->index(0, column("NomeServo"))),
              QVariant(QStringLiteral("Torno")));
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_EQ(box->text(), QStringLiteral("Tamanho Colunas com mouse"));
    EXPECT_FALSE(db->findChild<QLabel *>(QStringLiteral("Label3"))->isVisible());

    // "Caminho BD" to a copy: the edit stays in the first file.
    typeInto(1, column("Contador"), QStringLiteral("77"));
    const QString other = tmp.filePath(QStringLiteral("outro.sqlite"));
    ASSERT_TRUE(QFile::copy(file, other));
    typeInto(2, column("NomeServo"), QStringLiteral("Solda"), false);
    press("Button13", {D::ok(), D::type(other)});
    EXPECT_EQ(script->shown, (QStringList{question(kPathQuestion),
                                          QStringLiteral("Caminho do Banco de Dados|") + kPathPrompt + "|"}));
    EXPECT_EQ(fileValue(file, 2, "Contador").toLongLong(), 77);
    EXPECT_EQ(fileValue(file, 3, "NomeServo"), QVariant(QStringLiteral("Solda")));
    ASSERT_TRUE(test::waitUntil([&] { return db->model().path() == other; }));
    EXPECT_EQ(db->findChild<QLabel *>(QStringLiteral("Label2"))->text(), other);
    EXPECT_EQ(settings::value(this->file(dir.settingsPath()), QStringLiteral("Caminho")), other);

    // "Apagar Dados" on the new file: written first, then purged.
    typeInto(4, column("NomeServo"), QStringLiteral("Fresa"));
    EXPECT_EQ(fileValue(other, 5, "NomeServo"), QVariant(QStringLiteral("Fresa")));
    typeInto(5, column("NomeServo"), QStringLiteral("Serra"), false);
    db->hide();
    EXPECT_EQ(fileValue(other, 6, "NomeServo"), QVariant(QStringLiteral("Serra")));
    db->show();
    script->shown.clear();
    script->answers = {D::ok(), D::ok(), D::ok()};
    QTest::mouseClick(db->findChild<QPushButton *>(QStringLiteral("Button1")), Qt::LeftButton);
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(test::waitUntil([&] { return db->grid()->model()->rowCount() == 0; }));
    EXPECT_EQ(script->shown, (QStringList{question(kPurgeQuestion1), question(kPurgeQuestion2), test::okBox(kW060)}));
    EXPECT_EQ(fileValue(file, 1, "NomeServo"), QVariant(QStringLiteral("Torno")));
}

TEST_F(DataBaseGui, AnEditOpenWhenACollectionEndsIsWrittenToItsOwnRow)
{
    open(8);
    QTest::mouseClick(b("Button7"), Qt::LeftButton);
    ASSERT_TRUE(db->isVisible());
    ASSERT_TRUE(db->model().atEnd());
    const int last = db->grid()->model()->rowCount() - 1;
    const qint64 id = db->model().rowId(last);
    ASSERT_EQ(id, 8);
    typeInto(last, column("NomeServo"), QStringLiteral("Torno"), false);
    // A collection appends rows while the editor is open: the window follows the end.
    host->run([](Station &s) {
        EventTable t;
        if (!t.open(s.dir.databasePath()))
            return;
        EventRow r;
        r.Endereco = QStringLiteral("2");
        r.NomeServo = QStringLiteral("Prensa 2");
        r.DataLin = QStringLiteral("08/03/2017");
        r.time = QStringLiteral("11:00:00");
        t.commit(std::vector<EventRow>(3, r), std::nullopt);
    });
    ASSERT_TRUE(waitIdle());
    QCoreApplication::processEvents();
    EXPECT_EQ(fileValue(dir.databasePath(), id, "NomeServo"), QVariant(QStringLiteral("Torno")));
    for (qint64 other = 9; other <= 11; ++other)
        EXPECT_EQ(fileValue(dir.databasePath(), other, "NomeServo"), QVariant(QStringLiteral("Prensa 2"))) << other;
    EXPECT_EQ(db->model().maxId(), 11);
    const QModelIndex current = db->grid()->currentIndex();
    ASSERT_TRUE(current.isValid());
    EXPECT_EQ(db->model().rowId(current.row()), id) << "the current cell stays on its row";
    EXPECT_EQ(current.column(), column("NomeServo"));
}

TEST_F(DataBaseGui, ACellClearedInTheGridIsNoValueInTheFile)
{
    open();
    QTest::mouseClick(b("Button7"), Qt::LeftButton);
    const QString file = dir.databasePath();
    ASSERT_EQ(fileType(file, 1, "DataLin"), "text");
    // Emptied in the grid's own editor: NULL as the collection writes a missing
    // value, never '' (an empty date fails every walk of the results).
    for (const char *name : {"DataLin", "NomeServo", "Endereco"}) {
        SCOPED_TRACE(name);
        typeInto(0, column(name), QString());
        EXPECT_EQ(fileType(file, 1, name), "null");
        EXPECT_EQ(db->grid()->model()->data(db->grid()->model()->index(0, column(name))).toString(), "");
    }
    // A cell already empty, cleared again, stays so; the next row is untouched.
    typeInto(0, column("DataLin"), QString());
    EXPECT_EQ(fileType(file, 1, "DataLin"), "null");
    EXPECT_EQ(fileValue(file, 2, "DataLin"), QVariant(QStringLiteral("07/03/2017")));
}

TEST_F(DataBaseGui, WindowsDeletedWhileTheirWorkIsUnderWayAreNotCalledBack)
{
    addRows(3);
    start();
    clickMachine(2);
    network.unit(2)->faults.extraDelayUs = 60000; // a slow reply, still inside the 100 ms wait
    clock.holdAtUs = 50000;
    QTest::mouseClick(w<QPushButton>("Button10"), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return clock.held.tryAcquire(); }));
    // Every window queues its first reading behind the exchange, and is gone
    // before the reading runs.
    for (gui::HiddenWindow *w : gui::createOtherWindows(*host, window.get()))
        delete w;
    clock.proceed.release();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(statusLines()[0], "Servo Respondeu:|Teste Relogio OK");

    // The table window deleted while its purge asks the operator: the purge
    // ends, and its refresh of the grid is dropped.
    windows = gui::createOtherWindows(*host, window.get());
    ASSERT_TRUE(waitIdle());
    db = gui::databaseWindow();
    ASSERT_TRUE(db);
    ASSERT_EQ(windows.front(), db);
    QTest::mouseClick(b("Button7"), Qt::LeftButton);
    script->answers = {[&](QDialog *d) {
                           delete db;
                           db = nullptr;
                           windows.erase(windows.begin());
                           D::ok()(d);
                       },
                       D::ok(), D::ok()};
    QTest::mouseClick(gui::databaseWindow()->findChild<QPushButton *>(QStringLiteral("Button1")), Qt::LeftButton);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(script->shown, (QStringList{question(kPurgeQuestion1), question(kPurgeQuestion2), test::okBox(kW060)}));
    EXPECT_FALSE(gui::databaseWindow());
    EXPECT_EQ(fileValue(dir.databasePath(), 1, "DataLin"), QVariant(QStringLiteral("<no row>")));
    EXPECT_FALSE(host->stopped());
}

TEST_F(DataBaseGui, TheGridHoldsTheRowsOnScreenAndItsBarRunsOverTheTable)
{
    open(300);
    QTest::mouseClick(b("Button7"), Qt::LeftButton);
    QTableView *grid = db->grid();
    QScrollBar *bar = db->events()->scrollBar();
    QAbstractItemModel *m = grid->model();
    const int shown = m->rowCount();
    auto ids = [&] {
        QList<qint64> got;
        for (int r = 0; r < m->rowCount(); ++r)
            got << m->data(m->index(r, 0)).toLongLong();
        return got;
    };
    auto from = [&](qint64 first) {
        QList<qint64> want;
        for (qint64 id = first; id < first + shown; ++id)
            want << id;
        return want;
    };
    // Only the rows that fit, each whole, and no scrolling inside the view.
    ASSERT_GT(shown, 2);
    ASSERT_LT(shown, 300);
    EXPECT_EQ(shown, db->model().windowRows());
    EXPECT_LE(shown * grid->verticalHeader()->defaultSectionSize(), grid->viewport()->height());
    EXPECT_EQ(ids(), from(1));
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 300 - shown);
    EXPECT_EQ(bar->pageStep(), shown);

    grid->setFocus();
    grid->setCurrentIndex(m->index(shown - 1, 2));
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(ids(), from(2));
    EXPECT_EQ(grid->currentIndex().row(), shown - 1);
    EXPECT_EQ(bar->value(), 1);
    QTest::keyClick(grid, Qt::Key_PageDown);
    EXPECT_EQ(ids(), from(2 + shown));
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(ids(), from(301 - shown));
    EXPECT_EQ(grid->currentIndex().row(), shown - 1);
    EXPECT_EQ(bar->value(), bar->maximum());
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(ids(), from(301 - shown));
    QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(ids(), from(1));
    EXPECT_EQ(grid->currentIndex().row(), 0);
    QTest::keyClick(grid, Qt::Key_Up);
    EXPECT_EQ(ids(), from(1));

    // The wheel moves the window by the system's lines per notch.
    QWheelEvent down(QPointF(10, 10), grid->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(grid->viewport(), &down);
    EXPECT_EQ(ids(), from(1 + QApplication::wheelScrollLines()));

    // The bar: dragged to a place, to the end, stepped and paged.
    bar->setValue(100);
    EXPECT_EQ(ids(), from(101));
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(ids(), from(102));
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(ids(), from(102 - shown));
    bar->setValue(bar->maximum());
    EXPECT_EQ(ids().last(), 300);

    // An edit after scrolling lands on the row shown.
    typeInto(0, column("NomeServo"), QStringLiteral("Torno"));
    EXPECT_EQ(fileValue(dir.databasePath(), 301 - shown, "NomeServo"), QVariant(QStringLiteral("Torno")));
}

TEST_F(DataBaseGui, DeletarTodasTabelasEmptiesTheTablesThenAsksTheResetAndTheClear)
{
    open();
    QTest::mouseClick(b("Button7"), Qt::LeftButton);
    // The notice, the two questions, the two messages, then the hour-meter
    // reset's and the data-logger clear's first questions, both abandoned.
    press("btDelTabelas", {D::ok(), D::ok(), D::ok(), D::ok(), D::ok(), D::cancel(), D::cancel()});
    EXPECT_EQ(script->shown.mid(0, 5), (QStringList{test::okBox(kDelAllNotice), question(kDelAllQuestion1),
                                                    question(kDelAllQuestion2), test::okBox(kAllTablesDeleted),
                                                    test::okBox(kW010)}));
    ASSERT_TRUE(test::waitUntil([&] { return db->grid()->model()->rowCount() == 0; }));
    EXPECT_EQ(geral().size(), 5);
}

TEST_F(DataBaseGui, TheLogViewerFollowsTheFileAndEndsNoOtherProcess)
{
    open();
    // Stand-ins for editors the operator opened on the log, named as editors
    // are: a kill by an editor's name would hit them.
    QTemporaryDir bin;
    std::vector<std::unique_ptr<QProcess>> editors;
    for (const QString &name : {QStringLiteral("notepad.exe"), QStringLiteral("NotePad.exe"), QStringLiteral("gedit")}) {
        const QString exe = bin.filePath(name);
        ASSERT_TRUE(QFile::copy(QStandardPaths::findExecutable(QStringLiteral("sleep")), exe));
        auto p = std::make_unique<QProcess>();
        p->start(exe, {QStringLiteral("300")});
        ASSERT_TRUE(p->waitForStarted());
        editors.push_back(std::move(p));
    }

    ASSERT_TRUE(writeTextLines(dir.logPath(), {QStringLiteral("primeira linha")}));
    QTest::mouseClick(b("Button5"), Qt::LeftButton);
    EXPECT_EQ(b("Button5")->text(), QStringLiteral("Fechar Log"));
    auto *viewer = qApp->findChild<gui::LogViewer *>();
    if (!viewer)
        for (QWidget *t : QApplication::topLevelWidgets())
            if (auto *v = qobject_cast<gui::LogViewer *>(t))
                viewer = v;
    ASSERT_TRUE(viewer);
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_EQ(viewer->text(), QStringLiteral("primeira linha"));
    ASSERT_TRUE(appendTextLine(dir.logPath(), QStringLiteral("segunda linha")));
    ASSERT_TRUE(test::waitUntil([&] { return viewer->text() == QStringLiteral("primeira linha\nsegunda linha"); }));

    press("Button15", {D::ok()});
    EXPECT_EQ(script->shown.last(), question(kLogClearQuestion));
    EXPECT_EQ(QFile(dir.logPath()).size(), 0);
    ASSERT_TRUE(test::waitUntil([&] { return viewer->text().isEmpty(); }));
    EXPECT_EQ(b("Button5")->text(), QStringLiteral("Fechar Log"));

    QTest::mouseClick(b("Button5"), Qt::LeftButton);
    EXPECT_EQ(b("Button5")->text(), QStringLiteral("Abrir Log"));
    EXPECT_FALSE(viewer->isVisible());
    for (auto &editor : editors) {
        EXPECT_EQ(editor->state(), QProcess::Running) << editor->program().toStdString();
        editor->kill();
        editor->waitForFinished();
    }
}

} // namespace
} // namespace qm
