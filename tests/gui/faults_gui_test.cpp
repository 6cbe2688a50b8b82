// The tab "Falhas" and the fault log window driven through their widgets: the
// minute timer on the station thread, the alert with its sound, and the grid
// with its commands.

#include "gui_harness.h"

#include "core/faults/fault_poll.h"
#include "core/store/fault_rows.h"
#include "gui/falhas_tab.h"
#include "gui/fault_alert_window.h"
#include "gui/fault_log_window.h"
#include "gui/fault_table_model.h"
#include "gui/other_windows.h"
#include "gui/sound_player.h"

#include <QApplication>
#include <QCheckBox>
#include <QSignalSpy>
#include <QTableView>
#include <QTimer>

namespace qm {
namespace {

using D = test::DialogScript;

// Keeps a list of calls instead of playing sound: "start" with the file name only, so the list
// does not depend on the test directory, and "stop".
class RecordingSound final : public SoundPlayer {
public:
    bool startLoop(const QString &path) override
    {
        calls << QStringLiteral("start ") + QFileInfo(path).fileName();
        // Returning true lets the tab treat the loop as playing.
        return true;
    }
    void stop() override { calls << QStringLiteral("stop"); }
    QStringList calls; // touched on the station thread while the GUI thread waits
};

class FaultsGui : public test::Gui {
protected:
    // The hidden windows are built after start; the fault log window is picked out by its object
    // name, and the tab's player is swapped before any poll so every start and stop lands in the
    // list.
    void open()
    {
        start();
        windows = gui::createOtherWindows(*host, window.get());
        ASSERT_TRUE(waitIdle());
        for (gui::HiddenWindow *w : windows)
            if (w->objectName() == QLatin1String("frmFalhas"))
                log = static_cast<gui::FaultLogWindow *>(w);
        ASSERT_TRUE(log);
        tab = window->findChild<gui::FalhasTab *>();
        ASSERT_TRUE(tab);
        tab->setSoundPlayer(&sound);
    }
    // The windows returned by createOtherWindows are deleted here, as the fixture keeps them for
    // the whole test.
    ~FaultsGui() override
    {
        for (gui::HiddenWindow *w : windows)
            delete w;
    }
    // Runs Timer2's handler at once instead of waiting out its 60000 ms interval; the answers are
    // loaded first because a poll may show a box, and waitIdle lets the station thread finish the
    // poll.
    void tick(std::deque<D::Answer> answers = {})
    {
        script->answers = std::move(answers);
        tab->Timer2Timer();
        EXPECT_TRUE(waitIdle());
    }
    // The alert's "since" of fault row `id`, as the table shows it.
    QString since(qint64 id)
    {
        Database db;
        if (!db.open(dir.databasePath()))
            return {};
        const auto r = FaultRows(db).row(id);
        return r ? r->Data_Tx + " " + r->Hora_Tx : QString();
    }
    // Counts visible alert windows among the top levels, each adding 0 or 1, so a test can prove
    // one window is reused.
    int alertWindows()
    {
        int n = 0;
        for (QWidget *top : QApplication::topLevelWidgets())
            n += qobject_cast<gui::FaultAlertWindow *>(top) && top->isVisible();
        return n;
    }
    // Gives -1 when the file does not open, apart from an empty table's 0.
    int rows()
    {
        Database db;
        return db.open(dir.databasePath()) ? FaultTable(db).count() : -1;
    }
    // Appends one row per state for unit 1 at the simulated clock time; the log window test then
    // expects ids 1 to 4 in this order.
    void fill(const QStringList &states)
    {
        Database db;
        ASSERT_TRUE(db.open(dir.databasePath()));
        for (const QString &st : states)
            ASSERT_TRUE(FaultTable(db).append(1, "Prensa 1", clock.wallTime(), st));
    }
    // Looks up a child of the fault log window by object name; null when there is none.
    template <typename W = QWidget> W *l(const char *name) { return log->findChild<W *>(QString::fromLatin1(name)); }
    // The spy is made before the click so a quick operationDone is not missed; afterwards every
    // scripted answer must have been taken.
    void pressIn(const char *name, std::deque<D::Answer> answers = {})
    {
        script->answers = std::move(answers);
        QSignalSpy done(log, &gui::FaultLogWindow::operationDone);
        QTest::mouseClick(l<QPushButton>(name), Qt::LeftButton);
        EXPECT_TRUE(test::waitUntil([&] { return done.count() > 0; }));
        EXPECT_TRUE(script->answers.empty()) << "dialogs not shown";
    }
    // Columns 0, 5 and 6 are id, Estado_Servo and Motivo_Falha; an empty note leaves a trailing
    // space, as in "1 ok ".
    QStringList grid()
    {
        QStringList r;
        auto &m = log->model();
        for (int i = 0; i < m.rowCount(); ++i)
            r << m.data(m.index(i, 0)).toString() + " " + m.data(m.index(i, 5)).toString() + " "
                     + m.data(m.index(i, 6)).toString();
        return r;
    }

    std::vector<gui::HiddenWindow *> windows;
    gui::FaultLogWindow *log = nullptr;
    gui::FalhasTab *tab = nullptr;
    RecordingSound sound;
};

TEST_F(FaultsGui, PollingGoesOnWhileTheAlertWindowListsTheFaults)
{
    open();
    EXPECT_EQ(w<QPushButton>("btVerificaFalha")->toolTip(),
              "Coleta Falhas geradas somente apos estouro do WDT(cao de guarda)");
    auto *timer = window->findChild<QTimer *>("Timer2");
    ASSERT_TRUE(timer);
    // One minute, idle until btFalhas starts it.
    EXPECT_EQ(timer->interval(), 60000);
    EXPECT_FALSE(timer->isActive());

    network.unit(2)->forcedFaultState = 2;
    network.unit(3)->forcedFaultState = 1;
    clickMachine(1);
    clickMachine(2, Qt::ControlModifier);
    clickMachine(3, Qt::ControlModifier);
    // With "2" a poll runs every second tick, which is why ticks below come in pairs: the first
    // leaves 0 rows, the second writes 3.
    w<QLineEdit>("teFalhas")->setText("2");
    w<QCheckBox>("ckbSom")->setChecked(true);
    press("btFalhas");
    EXPECT_TRUE(test::waitUntil([&] { return timer->isActive(); }));
    EXPECT_EQ(w<QPushButton>("btFalhas")->text(), "Desativar");
    EXPECT_TRUE(w<QCheckBox>("ckbSinalPopup")->isChecked());
    EXPECT_EQ(w<QLineEdit>("teFalhas")->palette().color(QPalette::Base), QColor(0, 255, 0));

    tick();
    EXPECT_EQ(rows(), 0);
    // The second minute polls the three units; the window lists the two in
    // fault, with the sound; no message box waits for the operator.
    tick();
    // One row per selected unit, unit 1 included though it is not in fault.
    EXPECT_EQ(rows(), 3);
    gui::FaultAlertWindow &alert = tab->alertWindow();
    EXPECT_TRUE(test::waitUntil([&] { return alert.isVisible(); }));
    EXPECT_EQ(alert.windowTitle(), "Alerta de Falhas");
    // Only units 2 and 3 are listed; rows are written in unit order, so unit 2's row has id 2 and
    // unit 3's id 3.
    EXPECT_EQ(alert.shownText(), "E041 Falha ->  2 servos em falha\nPrensa 2, endereco 2: Horimetro desde " + since(2)
                                     + "\nTorno 3, endereco 3: Contador desde " + since(3));
    EXPECT_TRUE(script->shown.isEmpty());
    EXPECT_EQ(sound.calls, QStringList{"start Tada.wav"});
    EXPECT_EQ(text("Edit1"), "Coleta de falhas completa");

    // Two minutes on, with the window open, the next poll runs; unit 3 works
    // again and the same window shows what is left.
    network.unit(3)->forcedFaultState = 0;
    tick();
    tick();
    // Two ticks, one poll: 3 more rows, 6 in all.
    EXPECT_EQ(rows(), 6);
    EXPECT_TRUE(test::waitUntil([&] {
        return alert.shownText()
               == "E041 Falha ->  1 servo em falha\nPrensa 2, endereco 2: Horimetro desde " + since(2);
    })) << alert.shownText().toStdString();
    // The same window is updated; no second one opens.
    EXPECT_EQ(alertWindows(), 1);

    // "Reconhecer" silences the faults listed; the window stays, and the sound
    // comes back with a new fault.
    auto *ack = alert.findChild<QPushButton *>("btReconhecer");
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->text(), "Reconhecer");
    QTest::mouseClick(ack, Qt::LeftButton);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(sound.calls, (QStringList{"start Tada.wav", "stop"}));
    // The button stays disabled until a new fault comes in.
    EXPECT_FALSE(ack->isEnabled());
    tick();
    tick();
    // Two more ticks with the same faults start no sound: still two calls.
    EXPECT_EQ(sound.calls.size(), 2);
    EXPECT_TRUE(alert.isVisible());
    network.unit(3)->forcedFaultState = 3;
    tick();
    tick();
    // Two more polls of three units each: 6, then 9, then 12 rows.
    EXPECT_EQ(rows(), 12);
    // Unit 3 in another state counts as a new fault, so the sound starts again and Reconhecer is
    // enabled again.
    EXPECT_EQ(sound.calls, (QStringList{"start Tada.wav", "stop", "start Tada.wav"}));
    EXPECT_TRUE(ack->isEnabled());
    EXPECT_EQ(alertWindows(), 1);

    // Closing the window stops the sound too; no unit in fault, it stays closed.
    alert.close();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(sound.calls.last(), "stop");
    network.unit(2)->forcedFaultState = 0;
    network.unit(3)->forcedFaultState = 0;
    tick();
    tick();
    // No unit is in fault, so the alert stays closed and no box is shown.
    EXPECT_FALSE(alert.isVisible());
    EXPECT_TRUE(script->shown.isEmpty());

    // An interval that no longer reads stops polling with one message.
    w<QLineEdit>("teFalhas")->setText("x");
    // The first tick shows W013 once, answered with OK; the second shows nothing, as the timer has
    // stopped and the button reads Ativar again.
    tick({D::ok()});
    tick();
    EXPECT_EQ(script->shown, QStringList{test::okBox("So pode conter numero, nao letras. W013")});
    EXPECT_TRUE(test::waitUntil([&] { return !timer->isActive(); }));
    EXPECT_EQ(w<QPushButton>("btFalhas")->text(), "Ativar");
}

TEST_F(FaultsGui, NoWindowWithTheScreenAlertOff)
{
    open();
    network.unit(1)->forcedFaultState = 1;
    clickMachine(1);
    // One poll by hand with the screen alert off: a row is written and no window opens.
    press("btVerificaFalha");
    EXPECT_EQ(rows(), 1);
    // The alert is on: the window opens. Unchecked, it closes at once.
    w<QCheckBox>("ckbSinalPopup")->setChecked(true);
    ASSERT_TRUE(waitIdle());
    press("btVerificaFalha");
    gui::FaultAlertWindow &alert = tab->alertWindow();
    EXPECT_TRUE(test::waitUntil([&] { return alert.isVisible(); }));
    w<QCheckBox>("ckbSinalPopup")->setChecked(false);
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(test::waitUntil([&] { return !alert.isVisible(); }));
    press("btVerificaFalha");
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(alert.isVisible());
    // No sound call in this test.
    EXPECT_TRUE(sound.calls.isEmpty());
    EXPECT_TRUE(script->shown.isEmpty());
}

TEST_F(FaultsGui, TheProgramsOwnPlayerWithAndWithoutTheSoundFile)
{
    open();
    // Tada.wav sits in the program directory as a playable wave until the second half removes it.
    EXPECT_TRUE(gui::isPlayableWave(dir.file("Tada.wav")));
    // The program's own player: with no audio device the sound is silent, the alert is not.
    tab->setSoundPlayer(tab->findChild<gui::QtSoundPlayer *>());
    network.unit(1)->forcedFaultState = 1;
    clickMachine(1);
    w<QCheckBox>("ckbSinalPopup")->setChecked(true);
    w<QCheckBox>("ckbSom")->setChecked(true);
    ASSERT_TRUE(waitIdle());
    gui::FaultAlertWindow &alert = tab->alertWindow();
    // Both alerts share this prefix; only the state after it differs: "Contador" for forced state
    // 1 and "Horimetro" for state 2, as in the first test.
    const QString listed = "E041 Falha ->  1 servo em falha\nPrensa 1, endereco 1: ";
    press("btVerificaFalha");
    EXPECT_TRUE(test::waitUntil([&] { return alert.isVisible(); }));
    EXPECT_TRUE(alert.shownText().startsWith(listed + "Contador desde ")) << alert.shownText().toStdString();
    EXPECT_TRUE(script->shown.isEmpty());

    // Without the file, a new fault says so, and the window still lists it.
    alert.close();
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(QFile::remove(dir.file("Tada.wav")));
    network.unit(1)->forcedFaultState = 2;
    // The E040 box is answered with OK, and the alert still opens with the new state.
    press("btVerificaFalha", {D::ok()});
    EXPECT_EQ(script->shown, QStringList{test::okBox("Arquivo de som nao existe no diretorio do programa. E040")});
    EXPECT_TRUE(test::waitUntil([&] { return alert.isVisible(); }));
    EXPECT_TRUE(alert.shownText().startsWith(listed + "Horimetro desde ")) << alert.shownText().toStdString();
}

TEST_F(FaultsGui, TheFaultLogWindowAndItsCommands)
{
    // The four rows are written before open, so the grid reads them when it is created.
    fill({"ok", "Contador", "ok", "Horimetro"});
    open();
    EXPECT_EQ(log->windowTitle(), "Relatorio de Falhas");
    press("btAbrirFrmFalha");
    EXPECT_TRUE(log->isVisible());
    EXPECT_EQ(w<QPushButton>("btAbrirFrmFalha")->text(), "Fechar Falhas");
    EXPECT_EQ(grid(), QStringList({"1 ok ", "2 Contador ", "3 ok ", "4 Horimetro "}));
    QStringList headers;
    for (int c = 0; c < 7; ++c)
        headers << log->model().headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers,
              QStringList({"id", "Endereco", "NomeServo", "Data_Tx", "Hora_Tx", "Estado_Servo", "Motivo_Falha"}));
    EXPECT_EQ(l<QLabel>("Label1")->text().split('\n').size(), 6);

    // Search: the first fault, then the next, then the end of the table.
    const QString found = "Encontrou Falha ->|Buscar outra falha?.|";
    // Rows 2 and 4 are the faults: Sim moves from the first to the second, the next Sim reaches
    // the end, and W056 is answered with OK.
    pressIn("btBuscaMan", {D::click(QMessageBox::Yes), D::click(QMessageBox::Yes), D::ok()});
    ASSERT_EQ(script->shown.size(), 3);
    EXPECT_TRUE(script->shown[0].startsWith(found)) << script->shown[0].toStdString();
    EXPECT_EQ(script->shown[2], test::okBox("Fim da tabela. W056"));
    // Cancelar on the first find leaves the current cell on row 1, the "Contador" row, at column
    // 2.
    pressIn("btBuscaMan", {D::click(QMessageBox::Cancel)});
    EXPECT_EQ(log->grid().currentIndex().row(), 1);
    EXPECT_EQ(log->grid().currentIndex().column(), 2);

    // A note on the selected row, cut to 255 characters.
    log->grid().setCurrentIndex(log->model().index(3, 0));
    // The 300 characters typed into the input box are stored cut to 255 in the note column, and
    // the current cell moves to column 5.
    pressIn("btAnotarFalha", {D::type(QString(300, 'n'))});
    EXPECT_EQ(script->shown.last(), "Entre com a falha ocorrida||");
    EXPECT_EQ(grid()[3], "4 Horimetro " + QString(255, 'n'));
    EXPECT_EQ(log->grid().currentIndex().column(), 5);

    // Deleting the selected row and emptying the table ask first, "Não" by default.
    script->shown.clear();
    log->grid().setCurrentIndex(log->model().index(1, 0));
    // The box must offer Não as its default before Sim is clicked.
    pressIn("btDeletarReg", {[](QDialog *d) {
                auto *box = static_cast<QMessageBox *>(d);
                EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
                box->button(QMessageBox::Yes)->click();
            }});
    EXPECT_EQ(script->shown[0],
              gui::kDialogTitle + "|Quer apagar o registro selecionado definitivamente ?|Cancelar,&Sim,&Não");
    // Four rows less the deleted one.
    EXPECT_EQ(grid().size(), 3);
    // Não leaves the file's three rows in place.
    pressIn("btApagarTab", {D::click(QMessageBox::No)});
    EXPECT_EQ(rows(), 3);
    pressIn("btApagarTab", {D::click(QMessageBox::Yes)});
    EXPECT_EQ(script->shown.last(), gui::kDialogTitle + "|Apagar toda a Tabela de Falhas ?|Cancelar,&Sim,&Não");
    EXPECT_TRUE(grid().isEmpty());
    EXPECT_EQ(rows(), 0);

    // Button1 closes the log window and puts the main window's button back to "Abrir Falhas".
    QTest::mouseClick(l<QPushButton>("Button1"), Qt::LeftButton);
    EXPECT_FALSE(log->isVisible());
    EXPECT_EQ(w<QPushButton>("btAbrirFrmFalha")->text(), "Abrir Falhas");
}

TEST_F(FaultsGui, TheGridReadsPageByPage)
{
    Database db;
    ASSERT_TRUE(db.open(dir.databasePath()));
    QSqlQuery q(db.connection());
    // All 1000 inserts go in one transaction, so ids run from 1 to 1000.
    db.connection().transaction();
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(q.exec("INSERT INTO tbFalhas (Endereco, Estado_Servo) VALUES (1, 'ok')"));
    db.connection().commit();
    gui::FaultTableModel m;
    ASSERT_TRUE(m.open(dir.databasePath()));
    // Opening reads only the first page.
    EXPECT_EQ(m.rowCount(), gui::FaultTableModel::kPageRows);
    EXPECT_TRUE(m.canFetchMore({}));
    // Finding a row reads the pages up to it, no further.
    EXPECT_EQ(m.rowOf(700), 699);
    EXPECT_EQ(m.rowCount(), 3 * gui::FaultTableModel::kPageRows);
    // After this fetchMore all 1000 rows are in and nothing is left to fetch.
    m.fetchMore({});
    EXPECT_EQ(m.rowCount(), 1000);
    EXPECT_FALSE(m.canFetchMore({}));
    // An id past the table is -1.
    EXPECT_EQ(m.rowOf(1001), -1);
}

} // namespace
} // namespace qm
