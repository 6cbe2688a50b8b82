// The main window driven through its widgets: start-up, selection, machine
// list editing, port selection, the clock buttons and the station thread.

#include "gui_harness.h"

#include "core/settings/settings_file.h"
#include "build_date.h"
#include "gui/about.h"
#include "gui/other_windows.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QProgressBar>
#include <QFile>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTimer>

namespace qm::test {
namespace {

using D = DialogScript;

// The backslashes are doubled only for the C++ literal, so each box text holds single backslashes;
// okBox adds the dialog title and the lone OK button, as DialogScript records them.
const QString kE021Box = okBox("Nao foi encontrado o arquivo \\dados\\QM7305makina.txt. E021");
const QString kE022Box = okBox(" Verifique se o arquivo \\dados\\QM7305Konfg.txt esta no diretorio \\dados. E022");
const QString kE023Box = okBox("M0- Porta anterior nao encontrada. Verifique se o conversor RS485 esta ligado. Apos "
                               "ligar o conversor, clique na tab Configurar -> Selecionar Porta. E023");
const QString kE026Box = okBox("falha no banco de dados QM7305.sqlite. E026");

// ASSERT_TRUE in a void helper returns only from the helper: gtest records the failure, but the
// calling test goes on.
void setSetting(const WorkDir &d, const QString &key, const QString &value)
{
    ASSERT_TRUE(settings::writeKey(d.settingsPath(), key, value));
}

// The settings are written before start(), so the window reads them during FormCreate.
TEST_F(Gui, WindowLayoutAndStartUp)
{
    setSetting(dir, "Config", "52"); // daylight saving, 8O1, 9600
    // The port index counts into the list sorted as text: SIM, ttyUSB0, ttyUSB1. PSerial=1
    // therefore picks ttyUSB0, not the second port as given here.
    port.setPresent({"ttyUSB1", "SIM", "ttyUSB0"});
    setSetting(dir, "PSerial", "1");
    start();
    // The script holds no answers, so any box shown on a clean start would fail the test as
    // unexpected.
    EXPECT_EQ(script->shown, QStringList());
    EXPECT_EQ(window->windowTitle(), "Vanteko QM-7305 - Principal            ModBus RTU ");
    auto *tabs = w<QTabWidget>("PageControl1");
    QStringList captions;
    for (int i = 0; i < tabs->count(); ++i)
        captions << tabs->tabText(i);
    EXPECT_EQ(captions, QStringList({"Configurar", "Admin", "Coletar", "Parcial", "ResultData", "Manut", "Falhas"}));
    // Start-up leaves "Parcial", the fourth tab, current.
    EXPECT_EQ(tabs->tabText(tabs->currentIndex()), "Parcial");
    EXPECT_EQ(statusLines(), QStringList({"Info1|", "Info2|", "Info3|"}));
    EXPECT_FALSE(w<QLineEdit>("Edit4")->isVisibleTo(window.get()));

    EXPECT_EQ(listEntries(), QStringList({"Tx_Todas", "Prensa 1", "Prensa 2", "Torno 3", "Solda 4", "Fresa 5"}));
    EXPECT_EQ(w<QListWidget>("ListBox1")->selectionMode(), QAbstractItemView::ExtendedSelection);

    auto *ports = w<QComboBox>("ComComboBox1");
    EXPECT_TRUE(ports->isEnabled());
    EXPECT_EQ(ports->currentText(), "ttyUSB0");
    EXPECT_EQ(port.portName(), "ttyUSB0");
    EXPECT_EQ(w<QComboBox>("ComComboBaud")->currentText(), "9600");
    EXPECT_TRUE(w<QCheckBox>("CheckBox1")->isChecked());
    EXPECT_TRUE(w<QRadioButton>("RadioButton2")->isChecked());
    EXPECT_FALSE(w<QRadioButton>("RadioButton1")->isChecked());
    EXPECT_EQ(w<QRadioButton>("RadioButton2")->text(), "Paridade Impar (8O1)");
    EXPECT_TRUE(w<QCheckBox>("ckbAtualizaContador")->isChecked());
    EXPECT_EQ(w<QCheckBox>("ckbAtualizaContador")->text(), "Autaliza Contador");
    // The machine table may open only after start-up returns, so the test waits for it rather than
    // checking at once.
    EXPECT_TRUE(waitUntil([&] { return host->station().db.machineTableOpen(); }));
}

// Each case rebuilds the host and the window over the same working directory and breaks one thing.
// It then expects exactly its message boxes, in order and answered with OK, and says whether the
// port list is enabled.
TEST_F(Gui, StartUpFailuresEachAtItsMomentAndTheWindowStaysUsable)
{
    struct Case {
        const char *name;
        std::function<void(const WorkDir &)> arrange;
        QStringList messages;
        bool portListEnabled;
    };
    const std::vector<Case> cases = {
        {"no machine list", [](const WorkDir &d) { QFile::remove(d.machineListPath()); }, {kE021Box}, true},
        {"Config not a number", [](const WorkDir &d) { setSetting(d, "Config", "abc"); }, {kE022Box}, false},
        {"machine list and settings missing",
         [](const WorkDir &d) {
             QFile::remove(d.machineListPath());
             QFile::remove(d.settingsPath());
         },
         {kE021Box, kE022Box},
         false},
        {"port index beyond the list", [](const WorkDir &d) { setSetting(d, "PSerial", "4"); }, {kE023Box}, true},
        {"no database", [](const WorkDir &d) { QFile::remove(d.databasePath()); }, {kE026Box}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The window goes before the host it was built on.
        window.reset();
        host.reset();
        QString error;
        // Each case starts again from the files written here, because the end of the previous case
        // removed the list, the settings and the database.
        ASSERT_TRUE(makeWorkDir(dir.dir, &error)) << error.toStdString();
        writeTextLines(dir.machineListPath(), {"Tx_Todas", "Prensa 1"});
        writeTextLines(dir.settingsPath(), {"Caminho=x", "PSerial=0", "ContadorColeta=0", "Config=0"});
        // Three ports give indices 0 to 2. PSerial=0 picks ttyUSB0, and the case that writes
        // PSerial=4 falls beyond the list and gets E023.
        port.setPresent({"ttyUSB0", "ttyUSB1", "ttyUSB2"});
        c.arrange(dir);
        std::deque<D::Answer> oks(c.messages.size(), D::ok());
        start(oks);
        EXPECT_EQ(script->shown, c.messages);
        EXPECT_TRUE(window->isVisible());
        // Only the cases that end in E022 leave the port list disabled.
        EXPECT_EQ(w<QComboBox>("ComComboBox1")->isEnabled(), c.portListEnabled);
        // The window still answers: the About box, a click in the list.
        press("btAbout", {D::ok()});
        // About still opens and is answered after any failed start, which shows the window still
        // handles its buttons.
        EXPECT_EQ(script->shown.last(), gui::kAboutTitle + "|" + gui::aboutText() + "|OK");
        QFile::remove(dir.machineListPath());
        QFile::remove(dir.settingsPath());
        QFile::remove(dir.databasePath());
    }
}

// createOtherWindows hands the windows to the test in creation order. Each one's class name,
// object name and title are read while it is hidden, and then the window is deleted.
TEST_F(Gui, OtherWindowsCreatedHiddenInOrderWithTheirTitles)
{
    start();
    std::vector<gui::HiddenWindow *> windows = gui::createOtherWindows(*host, window.get());
    ASSERT_TRUE(waitIdle());
    QStringList seen;
    for (gui::HiddenWindow *w : windows) {
        seen << w->className() + "|" + w->objectName() + "|" + w->windowTitle();
        EXPECT_FALSE(w->isVisible());
        delete w;
    }
    EXPECT_EQ(seen, QStringList({"TFDataBase|FDataBase|Vanteko Q-7305   Tabela Horimetro",
                                 "TFColAut|FColAut|Vanteko QM-7305 - Coleta Automatica",
                                 "TFrmManut|FrmManut|FrmManut", "TfrmSinal|frmSinal|Sinalizacao",
                                 "TfrmFalhas|frmFalhas|Relatorio de Falhas"}));
}

TEST_F(Gui, AboutBox)
{
    start();
    press("btAbout", {D::ok()});
    // QM_VERSION and QM_BUILD_DATE are joined to the literal at compile time, so the expected text
    // follows each build.
    EXPECT_EQ(script->shown,
              QStringList{"Vanteko QM-7305 ModBus RTU RS-485|Programa mestre da rede QM-7305 ModBus RTU RS-485\nVersao "
                          QM_VERSION " de " QM_BUILD_DATE "\nLicenca MIT\n\n"
                          "Manual: man qm7305 e man qm7305-cli\n"
                          "Ajuda de um comando: qm7305-cli COMANDO --help|OK"});
}

// Ctrl-clicks add addresses 1, 2 and 5 to the selection. SelectedText joins the addresses with no
// separator, which gives "125".
TEST_F(Gui, SelectionTextsAndW053)
{
    start();
    clickMachine(1);
    clickMachine(2, Qt::ControlModifier);
    clickMachine(5, Qt::ControlModifier);
    EXPECT_EQ(statusLines()[2], "Enderecos Selecionados| * 1 * 2 * 5");
    EXPECT_EQ(host->station().selection.SelectedText, "125");

    // A plain click on Tx_Todas replaces the selection with address 0 alone, which is allowed.
    clickMachine(0);
    EXPECT_EQ(statusLines()[2], "Enderecos Selecionados| * 0");
    EXPECT_EQ(host->station().selection.SelectedText, "0");

    // Ctrl-adding Solda 4 to address 0 brings W053. Afterwards no entry is selected and the
    // selection text is empty, not the earlier "0".
    clickMachine(4, Qt::ControlModifier,
                 {D::ok()});
    EXPECT_EQ(script->shown, QStringList{okBox("Endereco zero nao pode ser selecionado com outros enderecos. "
                                               "Selecione novamente sem o endereco zero. W053")});
    EXPECT_EQ(listEntries(), QStringList({"Tx_Todas", "Prensa 1", "Prensa 2", "Torno 3", "Solda 4", "Fresa 5"}));
    EXPECT_EQ(statusLines()[2], "Enderecos Selecionados|");
    EXPECT_EQ(host->station().selection.SelectedText, "");
}

TEST_F(Gui, AddRenameRemoveMachines)
{
    start();
    // The new name is appended to the list widget, the machine list file and Geral. In Geral it
    // takes address 6, the next one after the five rows set in the fixture.
    press("btAddMaq", {D::type("Plaina 6")});
    // Input boxes are recorded as title|prompt|default; here the prompt and the default are both
    // empty.
    EXPECT_EQ(script->shown.last(), "entre com o NOME||");
    EXPECT_EQ(listEntries().last(), "Plaina 6");
    EXPECT_EQ(file(dir.machineListPath()).last(), "Plaina 6");
    EXPECT_EQ(geral().last(), "6 Plaina 6");

    clickMachine(2);
    press("btAlterar", {D::type("Prensa Hidraulica")});
    EXPECT_EQ(script->shown.last(), "Entre com o novo nome|Nome a alterar marcado|Prensa 2");
    EXPECT_EQ(file(dir.machineListPath())[2], "Prensa Hidraulica");
    EXPECT_EQ(geral()[1], "2 Prensa Hidraulica");

    // No and Cancel abandon; Yes removes entry 2 and its row only.
    const QString question = gui::kDialogTitle + "|Deletar nome da lista?|Cancelar,&Sim,&Não";
    press("btApagaMaq", {D::click(QMessageBox::No)});
    press("btApagaMaq", {D::click(QMessageBox::Cancel)});
    // Seven lines remain: Tx_Todas, the five machines and Plaina 6.
    EXPECT_EQ(file(dir.machineListPath()).size(), 7);
    // Yes removes the entry that is still selected, row 2, which now holds the renamed "Prensa
    // Hidraulica".
    press("btApagaMaq", {D::click(QMessageBox::Yes)});
    EXPECT_EQ(script->shown.mid(script->shown.size() - 3), QStringList({question, question, question}));
    EXPECT_EQ(file(dir.machineListPath()),
              QStringList({"Tx_Todas", "Prensa 1", "Torno 3", "Solda 4", "Fresa 5", "Plaina 6"}));
    EXPECT_EQ(listEntries(), file(dir.machineListPath()));
    // Geral loses the row with address 2, and the other rows keep their addresses.
    EXPECT_EQ(geral(), QStringList({"1 Prensa 1", "3 Torno 3", "4 Solda 4", "5 Fresa 5", "6 Plaina 6"}));

    clickMachine(0);
    // With Tx_Todas selected, Yes to the question leads to W047 and nothing is removed. The rename
    // button then gives W008 without asking for a name.
    press("btApagaMaq", {D::click(QMessageBox::Yes), D::ok()});
    EXPECT_EQ(script->shown.last(), okBox("Este item nao pode ser retirado (Broadcasting - Todos Servos). W047"));
    press("btAlterar", {D::ok()});
    EXPECT_EQ(script->shown.last(), okBox("Endereco BroadCast. Nao modificar. Selecione outro servo. W008"));
}

TEST_F(Gui, PortSelectionFailureThenAPick)
{
    start();
    port.setPresent({});
    // With no port present, Button14 shows E016 and then W038.
    press("Button14", {D::ok(), D::ok()});
    EXPECT_EQ(script->shown, QStringList({okBox("Porta inexistente, arquivo \\dados.txt nao encontrado ou aberto. E016"),
                                          okBox("Feche o programa e abra outra vez. W038")}));
    auto *ports = w<QComboBox>("ComComboBox1");
    EXPECT_TRUE(ports->isEnabled());
    EXPECT_EQ(ports->count(), 1); // a path can still be typed
    EXPECT_EQ(ports->itemText(0), "Outra porta...");

    // A converter plugged in now appears when the list is opened.
    port.setPresent({"COM3", "COM10", "COM1"});
    // Opening the popup scans the present ports again. They appear sorted as text, so COM10 comes
    // before COM3, and "Outra porta..." stays last.
    ports->showPopup();
    QStringList shown;
    for (int i = 0; i < ports->count(); ++i)
        shown << ports->itemText(i);
    EXPECT_EQ(shown, QStringList({"COM1", "COM10", "COM3", "Outra porta..."}));
    auto *view = ports->view();
    // Clicking row 2 picks COM3. The saved PSerial is that row index, "2", and no further dialog
    // is shown.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(2, 0)).center());
    EXPECT_TRUE(waitIdle());
    EXPECT_EQ(script->shown.size(), 2);
    EXPECT_EQ(settings::value(file(dir.settingsPath()), "PSerial"), "2");
    EXPECT_EQ(port.portName(), "COM3");
    EXPECT_EQ(ports->currentText(), "COM3");

    // Button14 now reports index 2 and COM3 on the first two status lines.
    press("Button14");
    EXPECT_EQ(statusLines().mid(0, 2), QStringList({"Indice da Porta Sel.|2", "Porta Selecionada|COM3"}));
}

TEST_F(Gui, ClockSetAndReadAgainstTheSimulator)
{
    start();
    // Without a selected machine, Button1 stops at W001 and nothing is sent.
    press("Button1", {D::ok()});
    EXPECT_EQ(script->shown.last(), okBox("Selecione uma maquina, ou Tx_Todas (todos os servos)W001"));

    clickMachine(1);
    press("Button1", {D::ok()});
    EXPECT_EQ(script->shown.last(), okBox("Tx-Rx -> Ok"));
    EXPECT_EQ(statusLines(), QStringList({"Info1|730F", "Dados Enviados|09 30 14 07 03 03 17 00 0F73",
                                          "Enderecos Selecionados| * 1"}));

    press("Button10");
    EXPECT_EQ(statusLines(), QStringList({"Servo Respondeu:|Teste Relogio OK",
                                          "Relogio do Servo|14:30:09   07/03/2017 terca",
                                          "Quantidade de Bytes|13  bytes"}));

    // Silencing unit 1 makes the read receive zero bytes and report "Nao Responde".
    network.unit(1)->faults.silent = true;
    press("Button10");
    EXPECT_EQ(statusLines().mid(0, 2), QStringList({"Qtd Bytes Rx =|0", "Servo disse|Nao Responde"}));
}

TEST_F(Gui, CollectionThroughTheButtonAndTheCounterBox)
{
    network.fillLoggers(3);
    const int bytes1 = int(network.unit(1)->logger.size());
    // The check confirms that unit 1's logger holds data before the collection empties it.
    ASSERT_GT(bytes1, 0);
    start();
    clickMachine(1);
    clickMachine(2, Qt::ControlModifier);
    // Button3 collects from both selected units without any dialog.
    press("Button3");
    EXPECT_EQ(script->shown, QStringList());
    EXPECT_EQ(statusLines(), QStringList({"Dados Datalogger =|Recebidos OK ", "Datalogger =|Nao ha mais dados no datalogger",
                                          "Eventos livres Datalogger| "}));
    EXPECT_TRUE(network.unit(1)->logger.isEmpty());
    EXPECT_TRUE(network.unit(2)->logger.isEmpty());
    EXPECT_EQ(w<QProgressBar>("ProgressBar1")->value(), 100);
    // The label under the bar says what became of each unit; nothing is left to cancel.
    const QString summary = w<QLabel>("lbColeta")->text();
    // Only the start of the summary is fixed here: the count of units collected out of those
    // selected, then the first unit's name and address.
    EXPECT_TRUE(summary.startsWith("Coleta terminada: 2 de 2 servos coletados\nPrensa 1 (1): ")) << summary.toStdString();
    // The label on screen matches the text held in the station's view.
    EXPECT_EQ(summary, host->station().view.text(QStringLiteral("lbColeta")));
    EXPECT_FALSE(w<QPushButton>("btCancelarColeta")->isEnabled());
    {
        Database db;
        ASSERT_TRUE(db.open(dir.databasePath()));
        QSqlQuery q(db.connection());
        // Rows are counted per address in tbHorimetro, so both units must have stored readings.
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT Endereco, COUNT(*) FROM tbHorimetro GROUP BY Endereco ORDER BY Endereco")));
        QStringList units;
        while (q.next())
            units << q.value(0).toString() + (q.value(1).toInt() > 0 ? "+" : "0");
        EXPECT_EQ(units, QStringList({"1+", "2+"}));
    }

    // "Autaliza Contador" stores the state it is about to take.
    auto *box = w<QCheckBox>("ckbAtualizaContador");
    ASSERT_TRUE(box->isChecked());
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2)); // on the box itself
    ASSERT_TRUE(waitIdle());
    // After the click the widget and the view both read unchecked, and ContadorColeta in the
    // settings file becomes "0".
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(host->station().view.checked(QStringLiteral("ckbAtualizaContador")));
    EXPECT_EQ(settings::value(file(dir.settingsPath()), QStringLiteral("ContadorColeta")), QStringLiteral("0"));
}

TEST_F(Gui, TheWindowRunsWhileASlowExchangeIsUnderWay)
{
    start();
    clickMachine(2);
    network.unit(2)->faults.extraDelayUs = 60000; // a slow reply, still inside the 100 ms wait
    // The gated clock blocks the station thread at its first wait of 50000 us or more and releases
    // held. tryAcquire then shows the thread is parked inside the exchange.
    clock.holdAtUs = 50000;
    QTest::mouseClick(w<QPushButton>("Button10"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return clock.held.tryAcquire(); }));

    // The station waits on the line; the GUI thread goes on.
    QTimer timer;
    QSignalSpy fired(&timer, &QTimer::timeout);
    // A 1 ms timer that fires shows the GUI thread's event loop still runs while the station is
    // parked.
    timer.start(1);
    EXPECT_TRUE(fired.wait(2000));
    // During the operation the station's buttons are disabled, while About stays enabled.
    EXPECT_FALSE(w<QPushButton>("Button10")->isEnabled());
    EXPECT_FALSE(w<QPushButton>("btAddMaq")->isEnabled());
    EXPECT_TRUE(w<QPushButton>("btAbout")->isEnabled());

    // Releasing proceed lets the wait finish on the virtual clock, so the reply arrives and the
    // buttons are enabled again.
    clock.proceed.release();
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(w<QPushButton>("Button10")->isEnabled());
    EXPECT_EQ(statusLines()[0], "Servo Respondeu:|Teste Relogio OK");
}

TEST_F(Gui, EveryClickInTheListRebuildsTheSelectionOnce)
{
    start();
    // The spy counts StationHost::finished, which the test expects exactly once per operation.
    QSignalSpy ops(host.get(), &gui::StationHost::finished);
    clickMachine(1);
    EXPECT_EQ(ops.count(), 1);
    // After Button10 the third line shows the byte count, so the next click on the already
    // selected item must write the selection text again for the check to pass.
    press("Button10");
    EXPECT_EQ(statusLines()[2], "Quantidade de Bytes|13  bytes");

    // A click that changes nothing in the list still rebuilds the selection.
    ops.clear();
    clickMachine(1);
    EXPECT_EQ(ops.count(), 1);
    EXPECT_EQ(statusLines()[2], "Enderecos Selecionados| * 1");

    ops.clear();
    clickMachine(3, Qt::ControlModifier);
    EXPECT_EQ(ops.count(), 1);
    EXPECT_EQ(statusLines()[2], "Enderecos Selecionados| * 1 * 3");

    // The keyboard moves the selection without a click.
    ops.clear();
    // Down from item 3 moves to item 4 and replaces the Ctrl selection.
    QTest::keyClick(w<QListWidget>("ListBox1"), Qt::Key_Down);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(ops.count(), 1);
    EXPECT_EQ(statusLines()[2], "Enderecos Selecionados| * 4");
}

TEST_F(Gui, EnterPressesTheFocusedButtonElseColetarDados)
{
    start();
    clickMachine(1);
    window->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow(); }));
    auto *tabs = w<QTabWidget>("PageControl1");
    const QStringList collected = {"Dados Datalogger =|Recebidos OK ",
                                   "Datalogger =|Nao ha mais dados no datalogger", "Eventos livres Datalogger| "};
    struct Case {
        const char *focus;
        int tab;
        Qt::Key key;
    };
    const Case cases[] = {
        {"ListBox1", 3, Qt::Key_Return},
        {"ListBox1", 3, Qt::Key_Enter}, // on the keypad
        {"ckbAtualizaContador", 2, Qt::Key_Return},
        {"PageControl1", 0, Qt::Key_Return}, // the tab bar
        {"Edit5", 3, Qt::Key_Return},
        {"Edit1", 1, Qt::Key_Return},
    };
    // Each case refills unit 1's logger and first presses Button10, so the status lines differ
    // from the collected ones. Return or keypad Enter must then collect and empty the logger.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.focus) + " " + std::to_string(c.key));
        network.fillLoggers(1);
        press("Button10"); // the status lines show something else
        tabs->setCurrentIndex(c.tab);
        QWidget *focus = w(c.focus);
        // A tab widget takes focus through its tab bar, which is where a key press on the tab row
        // goes.
        if (auto *t = qobject_cast<QTabWidget *>(focus))
            focus = t->tabBar();
        focus->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), focus);
        // Keypad Enter is sent with KeypadModifier, as a real keypad sends it.
        QTest::keyClick(focus, c.key, c.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        ASSERT_TRUE(waitIdle());
        EXPECT_EQ(statusLines(), collected);
        EXPECT_TRUE(network.unit(1)->logger.isEmpty());
    }

    // Enter on another push button presses that one.
    network.fillLoggers(1);
    tabs->setCurrentIndex(0);
    auto *read = w<QPushButton>("Button10");
    read->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), read);
    // Return on a focused push button presses that button. The clock read runs, and the logger
    // refilled just before keeps its data.
    QTest::keyClick(read, Qt::Key_Return);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(statusLines()[0], "Servo Respondeu:|Teste Relogio OK");
    EXPECT_FALSE(network.unit(1)->logger.isEmpty());

    // Enter in a field with an action of its own runs that action: a watchdog
    // time typed is sent, and no logger is collected and emptied.
    tabs->setCurrentWidget(w("Admin"));
    auto *wdt = w<QLineEdit>("teWdtHorim");
    wdt->setText("120");
    wdt->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), wdt);
    // Clearing the sent frames makes the single watchdog write the only frame counted.
    network.sentFrames.clear();
    QTest::keyClick(wdt, Qt::Key_Return);
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(network.sentFrames.size(), 1u);
    // left(26) keeps the first nine bytes: nine pairs of hex digits and the eight spaces between
    // them.
    EXPECT_EQ(network.sentFrames[0].toHex(' ').left(26), "01 10 00 10 00 02 04 00 78");
    EXPECT_FALSE(network.unit(1)->logger.isEmpty());
    EXPECT_EQ(statusLines()[0], "Servo Respondeu:|Resposta do servo ok");
    EXPECT_EQ(script->shown, QStringList());
}

TEST_F(Gui, LimpaDataLoggerQuestionsDefaultToNao)
{
    network.fillLoggers(1);
    start();
    // Enter answers with the default button.
    QStringList defaults;
    // The answer records the default button and then presses Return, so every question is answered
    // by its default, which must be No.
    const D::Answer enter = [&](QDialog *d) {
        auto *box = static_cast<QMessageBox *>(d);
        defaults << (box->defaultButton() ? box->defaultButton()->text() : QStringLiteral("<none>"));
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
        QTest::keyClick(box, Qt::Key_Return);
    };
    clickMachine(1);
    press("btRstDataLogger", {enter});
    clickMachine(0);
    press("btRstDataLogger", {enter});
    // Yes on the all-units question leads to a second question for address 0, which is also
    // answered with Return. That makes three enter answers, and so three recorded defaults.
    press("btRstDataLogger", {D::click(QMessageBox::Yes), enter});
    const QString unit1 = gui::kDialogTitle + "|Deletar Datalogger, do servo com endereco 1 ?|Cancelar,&Sim,&Não";
    const QString all = gui::kDialogTitle
                        + "|CUIDADO. Limpar todos os servos da rede (endereco zero selecionado) ?|Cancelar,&Sim,&Não";
    const QString unit0 = gui::kDialogTitle + "|Deletar Datalogger, do servo com endereco 0 ?|Cancelar,&Sim,&Não";
    EXPECT_EQ(script->shown, QStringList({unit1, all, all, unit0}));
    EXPECT_EQ(defaults, QStringList({"&Não", "&Não", "&Não"}));
    // Every path ends on No, so no frame goes out and unit 1's logger keeps its data.
    EXPECT_TRUE(network.sentFrames.empty());
    EXPECT_FALSE(network.unit(1)->logger.isEmpty());
}

TEST_F(Gui, TheStationIsShutDownWhileAClosedWindowWaitsForItsOperation)
{
    start();
    clickMachine(1);
    network.unit(1)->faults.extraDelayUs = 20000;
    // The hold falls inside the reply wait because the extra 20000 us delay is longer than the
    // 15000 us threshold.
    clock.holdAtUs = 15000; // inside the wait for the reply to the set
    QTest::mouseClick(w<QPushButton>("Button1"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return clock.held.tryAcquire(); }));
    window->close();
    // The spy starts after close() returns, so the one closed signal it counts is emitted later,
    // while shutdown waits.
    QSignalSpy closed(window.get(), &gui::MainWindow::closed);
    clock.proceed.release();
    // The operation ends inside the shutdown's wait; the window, closing then,
    // shuts the station down from there, and the first call finds it stopped.
    host->shutdown();
    EXPECT_TRUE(host->stopped());
    EXPECT_FALSE(host->busy());
    EXPECT_EQ(closed.count(), 1);
    // A second shutdown on a stopped station must return without showing anything. framesHandled
    // of 1 shows the set was the only frame the unit handled.
    host->shutdown();
    EXPECT_EQ(script->shown, QStringList());
    EXPECT_EQ(network.unit(1)->framesHandled(), 1);
}

TEST_F(Gui, ClosingDuringAnOperationEndsItFirst)
{
    start();
    clickMachine(1);
    network.unit(1)->faults.extraDelayUs = 20000;
    clock.holdAtUs = 15000; // inside the wait for the reply to the set
    QTest::mouseClick(w<QPushButton>("Button1"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return clock.held.tryAcquire(); }));

    // No explicit shutdown is called here: closing while busy only hides the window, and the
    // station stops on its own once the held operation ends.
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(host->busy());
    EXPECT_FALSE(host->stopped());
    clock.proceed.release();
    // The set ends and the station stops; its "Tx-Rx -> Ok" box is not shown
    // to a program that is closing.
    ASSERT_TRUE(waitUntil([&] { return host->stopped(); }));
    EXPECT_EQ(script->shown, QStringList());
    // The view keeps the label text the set wrote, even though its box is not shown.
    EXPECT_EQ(text("Label2"), "Dados Enviados");
    EXPECT_EQ(network.unit(1)->framesHandled(), 1);
}

} // namespace
} // namespace qm::test
