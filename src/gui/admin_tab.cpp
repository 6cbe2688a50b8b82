/*
 * Builds the Admin tab's grid of buttons and its two watchdog time fields, and connects each
 * button to a slot that hands the work to the Station through host_.run(). The purge and log
 * buttons instead pass host_ to free functions. Device buttons are gathered in deviceControls_,
 * the controls disabled while an operation runs; the schedule and ideal-cycle buttons are not in
 * that list. Button17Click() toggles a separate top-level window found by object name, and
 * btCicloIdealClick() edits the selected machine's ideal cycle in the events database.
 */
#include "gui/admin_tab.h"

#include "core/device/hour_meter_ops.h"
#include "core/device/logger_ops.h"
#include "core/device/watchdog_ops.h"
#include "core/oee/oee_table.h"
#include "core/settings/machine_edit.h"
#include "core/station.h"
#include "core/store/oee_rows.h"
#include "gui/database_window.h"
#include "gui/oee_window.h"
#include "gui/tab_widgets.h"

#include <QApplication>
#include <QGridLayout>
#include <QVBoxLayout>

namespace qm::gui {

AdminTab::AdminTab(StationHost &host, QWidget *parent) : QWidget(parent), host_(host)
{
    setObjectName(QStringLiteral("Admin"));
    auto *g = new QGridLayout(this);
    // Button17Click() finds this button again by the object name "Button17" in order to relabel
    // it.
    auto *b17 = button("Button17", QStringLiteral("Abrir Coleta Turnos"),
                       QStringLiteral("Programar horarios de coleta automatica\npor turno ou periodo."));
    g->addWidget(b17, 0, 0);
    connect(b17, &QPushButton::clicked, this, &AdminTab::Button17Click);

    auto *wdt = new QGridLayout;
    // Both fields start at "0", which the send button's tooltip describes as leaving the watchdog
    // disabled.
    wdtHorim_ = field("teWdtHorim", QStringLiteral("0"));
    wdtHorim_->setToolTip(QStringLiteral("Tempo em segundos que indicara falha na\noperacao do horimetro (max. 65535 s)"));
    wdtCount_ = field("teWdtCount", QStringLiteral("0"));
    wdtCount_->setToolTip(QStringLiteral("Tempo em segundos que indica falha no\nContador de Eventos (max. 65535 s)"));
    auto *wdtSend = button("btWdt", QStringLiteral("Enviar"),
                           QStringLiteral("Maior tempo em segundos para ser considerado\ncomo falha no sinal do horimetro "
                                          "e do contador.\nDeixar em zero desabilita o WDT(cao de guarda)."));
    auto *wdtRead = button("btWdtLer", QStringLiteral("Ler"));
    // Enter in a time field sends the times, as "Enviar" does.
    for (QLineEdit *time : {wdtHorim_, wdtCount_})
        time->setProperty(kEnterButton, QVariant::fromValue<QObject *>(wdtSend));
    wdt->addWidget(wdtHorim_, 0, 0);
    wdt->addWidget(wdtCount_, 0, 1);
    wdt->addWidget(label(QStringLiteral("horimetro")), 1, 0);
    wdt->addWidget(label(QStringLiteral("Contador")), 1, 1);
    wdt->addWidget(wdtSend, 2, 0);
    wdt->addWidget(wdtRead, 2, 1);
    g->addWidget(group(QStringLiteral("WDT"), wdt), 1, 0);
    deviceControls_ << wdtSend << wdtRead;
    connect(wdtSend, &QPushButton::clicked, this, &AdminTab::btWdtClick);
    connect(wdtRead, &QPushButton::clicked, this, &AdminTab::btWdtLerClick);

    auto *servo = new QVBoxLayout;
    auto *b4 = button("Button4", QStringLiteral("Bytes no Datalogger"));
    auto *clear = button("btRstDataLogger", QStringLiteral("Limpa DataLogger"));
    servo->addWidget(b4);
    servo->addWidget(clear);
    g->addWidget(group(QStringLiteral("Servo"), servo), 1, 1);
    deviceControls_ << b4 << clear;
    connect(b4, &QPushButton::clicked, this, &AdminTab::Button4Click);
    connect(clear, &QPushButton::clicked, this, &AdminTab::btRstDataLoggerClick);

    auto *add = button("btAddMaq", QStringLiteral("Nova Maquina"),
                       QStringLiteral("Para adicionar novo nome na lista ao lado"));
    auto *remove = button("btApagaMaq", QStringLiteral("Apagar Maq"),
                          QStringLiteral("Retirar nome da lista somente se\n"
                                         "o servo for retirado. Se nao for o ultimo\n"
                                         "da lista, pode ser necessario alterar endereco\n"
                                         "dos servos. Pode deixar nomes falsos na lista.\n"
                                         "Note que a lista tem o endereco dos servos\n"
                                         "sequencialmente, 1, 2, 3... etc."));
    auto *rename = button("btAlterar", QStringLiteral("Alterar"));
    auto *cycle = button("btCicloIdeal", QStringLiteral("Ciclo Ideal"),
                         QStringLiteral("Ciclo ideal (s/peca) da maquina selecionada,\n"
                                        "para o desempenho do OEE."));
    auto *edit = new QVBoxLayout;
    edit->addWidget(add);
    edit->addWidget(remove);
    edit->addWidget(rename);
    edit->addWidget(cycle);
    // The edit group spans rows 0 and 1 of column 2, beside the schedule button and the WDT and
    // Servo groups.
    g->addWidget(group(QStringLiteral("Edicao"), edit), 0, 2, 2, 1);

    auto *delAll = button("btDelTabelas", QStringLiteral("Deletar Todas Tabelas"),
                          QStringLiteral("Nao usar este botao.\nApagara todos os seus dados. Deve usar somente\n"
                                         "apos instalacao, teste ou aprendizagem.\n"
                                         "Os servos deverao estar ligados com a entrada\n"
                                         "do horimetro desligada (nivel zero)."));
    g->addWidget(delAll, 2, 0);
    auto *resetHourMeter = button("btRstHorim", QStringLiteral("Resetar Horimetro"));
    g->addWidget(resetHourMeter, 2, 1);
    auto *delLog = button("Button15", QStringLiteral("Deletar Log"));
    g->addWidget(delLog, 2, 2);
    deviceControls_ << delAll << resetHourMeter << delLog;
    connect(resetHourMeter, &QPushButton::clicked, this, &AdminTab::btRstHorimClick);
    // Unlike the member slots, these two connections pass host_ itself to free functions instead
    // of a Station through host_.run().
    connect(delAll, &QPushButton::clicked, this, [this] { qm::gui::btDelTabelasClick(host_); });
    connect(delLog, &QPushButton::clicked, this, [this] { qm::gui::Button15Click(host_); });
    // Stretch on the empty row 3 keeps the rows above it at their natural height, at the top of
    // the tab.
    g->setRowStretch(3, 1);

    deviceControls_ << add << remove << rename;
    connect(add, &QPushButton::clicked, this, &AdminTab::btAddMaqClick);
    connect(rename, &QPushButton::clicked, this, &AdminTab::btAlterarClick);
    connect(remove, &QPushButton::clicked, this, &AdminTab::btApagaMaqClick);
    connect(cycle, &QPushButton::clicked, this, &AdminTab::btCicloIdealClick);
}

void AdminTab::Button17Click()
{
    QWidget *colAut = nullptr;
    // Scans every top-level widget for the one named FColAut. If several carry that name, the last
    // one wins; if none does, the click does nothing.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("FColAut"))
            colAut = w;
    if (!colAut)
        return;
    auto *b17 = findChild<QPushButton *>(QStringLiteral("Button17"));
    // A hidden window is shown, raised and focused, and the label offers to close it; a visible
    // one is hidden, and the label offers to open it again.
    if (colAut->isHidden()) {
        colAut->show();
        colAut->raise();
        colAut->activateWindow();
        b17->setText(QStringLiteral("Fechar Coleta Turno"));
    } else {
        colAut->hide();
        b17->setText(QStringLiteral("Abrir Coleta Turno"));
    }
}

void AdminTab::Button4Click()
{
    // This slot, like the other one-line slots, only forwards to the qm handler of the same name,
    // and its lambda captures nothing from the widget.
    host_.run([](Station &s) { qm::Button4Click(s); });
}

void AdminTab::btRstDataLoggerClick()
{
    host_.run([](Station &s) { qm::btRstDataLoggerClick(s); });
}

void AdminTab::btAddMaqClick()
{
    host_.run([](Station &s) { qm::btAddMaqClick(s); });
}

void AdminTab::btAlterarClick()
{
    host_.run([](Station &s) { qm::btAlterarClick(s); });
}

void AdminTab::btApagaMaqClick()
{
    host_.run([](Station &s) { qm::btApagaMaqClick(s); });
}

void AdminTab::btWdtClick()
{
    // The times as the operator typed them.
    const QString hourMeter = wdtHorim_->text();
    const QString counter = wdtCount_->text();
    // The texts are read from the widgets here and copied into the lambda by value. They are then
    // written to the Station's view before qm::btWdtClick runs.
    host_.run([hourMeter, counter](Station &s) {
        s.view.setText(kTeWdtHorim, hourMeter);
        s.view.setText(kTeWdtCount, counter);
        qm::btWdtClick(s);
    });
}

void AdminTab::btWdtLerClick()
{
    host_.run([](Station &s) { qm::btWdtLerClick(s); });
}

void AdminTab::btRstHorimClick()
{
    host_.run([](Station &s) { qm::btRstHorimClick(s); });
}

void AdminTab::btCicloIdealClick()
{
    host_.run([](Station &s) {
        // An address of zero or below counts as no machine selected: the operator is told, and no
        // database is opened.
        const int address = s.machines.currentItem();
        if (address <= 0) {
            s.op.message(kCycleNoMachine);
            return;
        }
        const QString name = s.machines.name(address);
        // The events database is opened on each click, at the path built from the configured
        // database path and the working directory.
        if (!s.events.open(eventDatabasePath(s.config.databasePath, s.dir))) {
            s.op.message(QStringLiteral("Nao foi possivel abrir o banco de dados: ") + s.events.lastError());
            return;
        }
        OeeTables tables(s.events.database());
        const auto cycles = tables.idealCycles();
        if (!cycles) {
            s.op.message(QStringLiteral("Nao foi possivel ler o ciclo ideal: ") + tables.lastError());
            return;
        }
        const auto kept = cycles->find(address);
        const auto typed = s.op.input(kCycleCaption, kCyclePrompt.arg(name),
                                      kept == cycles->end() ? QString() : oee::cycleText(kept->second));
        // An empty optional means the operator cancelled the prompt, so nothing is written.
        if (!typed)
            return;
        std::optional<double> seconds;
        // Blank input leaves seconds empty, which clears the ideal cycle. parseCycle runs only on
        // non-blank text; if it fails, the trimmed text is reported and nothing is written.
        if (!typed->trimmed().isEmpty() && !(seconds = oee::parseCycle(*typed))) {
            s.op.message(kInvalidCycle.arg(name, typed->trimmed()));
            return;
        }
        // seconds holds either a parsed cycle or nothing for removal; a failed write is reported
        // with the tables' error.
        if (!tables.setIdealCycle(address, seconds))
            s.op.message(QStringLiteral("Nao foi possivel gravar o ciclo ideal: ") + tables.lastError());
    });
}

} // namespace qm::gui
