/*
 * Builds the configuration tab and turns each button, combo or radio click into a call on the
 * station through `StationHost::run`. The port combo is a `PortComboBox` that signals just before
 * its popup opens, so the tab re-reads the ports present each time. Its last entry,
 * `kOtherPortEntry`, asks for a typed path instead of naming a port. A successful port choice
 * comes back to the GUI as the `portChosen` signal. The port list's items, selection and enabled
 * state otherwise come from `applySnapshot` and `setBusy`, which keep the combo disabled while the
 * host is busy or the snapshot disallows it.
 */
#include "gui/configurar_tab.h"

#include "core/device/clock_ops.h"
#include "core/device/scan_ops.h"
#include "core/device/line_ops.h"
#include "core/link/port_select.h"
#include "core/settings/startup.h"
#include "core/station.h"
#include "gui/database_window.h"
#include "gui/tab_widgets.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QRadioButton>
#include <QVBoxLayout>

namespace qm::gui {

void PortComboBox::showPopup()
{
    // Emitted before the base popup opens, so the list is refilled before it is drawn.
    emit popupAboutToShow();
    QComboBox::showPopup();
}

ConfigurarTab::ConfigurarTab(StationHost &host, const Port &port, QWidget *parent)
    : QWidget(parent), host_(host), port_(port)
{
    setObjectName(QStringLiteral("Configurar"));
    auto *b1 = button("Button1", QStringLiteral("Atualiza Data e Hora"));
    auto *b10 = button("Button10", QStringLiteral("ler Relogio"));
    auto *b12 = button("Button12", QStringLiteral("Mudar Endereco"));
    auto *b13 = button("Button13", QStringLiteral("Caminho BD"));
    auto *b14 = button("Button14", QStringLiteral("Selecionar Porta"));
    ports_ = named(new PortComboBox, "ComComboBox1");
    ports_->setEnabled(false); // until start-up reaches its port step
    ports_->setMinimumWidth(120);
    auto *baud = named(new QComboBox, "ComComboBaud");
    baud->addItems(baudList());
    // The baud combo starts on the 9600 entry.
    baud->setCurrentIndex(kBaudEntry9600);

    auto *parity = new QVBoxLayout;
    // In the order the group shows them: 8N2, 8N1, 8E1, 8O1.
    const QString hints[] = {QStringLiteral("(8N2) Oito bits, Sem paridade, Dois Stop Bits."), QString(),
                             QStringLiteral("Recomendado nao usar paridade"),
                             QStringLiteral("Recomendado: nao use paridade")};
    // The loop index picks the format from `lineFormats()`, the tooltip from `hints` and the
    // handler from `handlers`. The handlers do not follow the numbering: the second radio (8N1)
    // calls `RadioButton4MouseDown` and the fourth calls `RadioButton2MouseDown`.
    for (int bits : {0, 1, 2, 3}) {
        const LineFormat &f = lineFormats()[bits];
        auto *r = named(new QRadioButton(QString::fromLatin1(f.caption)), f.radioButton);
        r->setToolTip(hints[bits]);
        r->setChecked(bits == 0); // the port's design format, 8N2
        parity->addWidget(r);
        deviceControls_ << r;
        // The handler decides what the buttons show once it has asked: the
        // station sets all four from the configuration byte.
        static void (ConfigurarTab::*const handlers[4])() = {
            &ConfigurarTab::RadioButton1MouseDown, &ConfigurarTab::RadioButton4MouseDown,
            &ConfigurarTab::RadioButton3MouseDown, &ConfigurarTab::RadioButton2MouseDown};
        connect(r, &QRadioButton::clicked, this, handlers[bits]);
    }
    auto *dst = named(new QCheckBox(QStringLiteral("Horario Verao")), "CheckBox1");

    auto *g = new QGridLayout(this);
    g->addWidget(b1, 0, 0);
    g->addWidget(b10, 1, 0);
    g->addWidget(b12, 2, 0);
    g->addWidget(b13, 3, 0);
    auto *scan = button("btProcurar", QStringLiteral("Procurar Servos"),
                        QStringLiteral("Pergunta o relogio de cada endereco, de 1 a 247,\n"
                                       "e mostra quais servos responderam."));
    g->addWidget(scan, 4, 0);
    g->addWidget(b14, 0, 1);
    g->addWidget(ports_, 1, 1);
    g->addWidget(label(QStringLiteral("BaudRate")), 2, 1);
    g->addWidget(baud, 3, 1);
    g->addWidget(label(QStringLiteral("recomendado 9600")), 4, 1);
    auto *pg = group(QStringLiteral("Paridade"), parity);
    g->addWidget(pg, 0, 2, 4, 1);
    g->addWidget(dst, 4, 2);
    g->setRowStretch(5, 1);

    // Together with the four radios added in the loop, these make up `deviceControls_`. `ports_`
    // is left out because `applySnapshot` and `setBusy` control its enabled state.
    deviceControls_ << b1 << b10 << b12 << b13 << b14 << baud << dst << scan;
    connect(scan, &QPushButton::clicked, this, &ConfigurarTab::btProcurarClick);
    connect(b12, &QPushButton::clicked, this, &ConfigurarTab::Button12Click);
    connect(baud, &QComboBox::activated, this, &ConfigurarTab::ComComboBaudChange);
    connect(dst, &QCheckBox::clicked, this, &ConfigurarTab::CheckBox1MouseDown);
    connect(b1, &QPushButton::clicked, this, &ConfigurarTab::Button1Click);
    connect(b10, &QPushButton::clicked, this, &ConfigurarTab::Button10Click);
    connect(b14, &QPushButton::clicked, this, &ConfigurarTab::Button14Click);
    // The free `Button13Click` receives the host so it can commit the table window's open edit
    // before the path changes.
    connect(b13, &QPushButton::clicked, this, [this] { qm::gui::Button13Click(host_); });
    connect(ports_, &QComboBox::activated, this, &ConfigurarTab::ComComboBox1Change);
    // Refills the list each time the popup opens, so a converter plugged in later shows up.
    connect(ports_, &PortComboBox::popupAboutToShow, this, &ConfigurarTab::refreshPortList);
}

void ConfigurarTab::Button1Click()
{
    host_.run([](Station &s) { qm::Button1Click(s); });
}

void ConfigurarTab::Button10Click()
{
    host_.run([](Station &s) { qm::Button10Click(s); });
}

void ConfigurarTab::btProcurarClick()
{
    host_.run([](Station &s) { qm::btProcurarClick(s); });
}

void ConfigurarTab::Button14Click()
{
    host_.run([](Station &s) { qm::Button14Click(s); });
}

void ConfigurarTab::ComComboBox1Change(int index)
{
    // The last entry asks for a path instead of naming a port.
    const auto chosen = [this](bool ok) -> StationHost::GuiStep {
        if (!ok)
            return {};
        return [this] { emit portChosen(); };
    };
    // With items "COM1, COM3, other", `count()` is 3. Index 2 goes to `OtherPortClick`, while
    // index 1 sends `shown = {COM1, COM3}` and 1 to `ComComboBox1Change`.
    if (index == ports_->count() - 1) {
        host_.run(this, [chosen](Station &s) { return chosen(qm::OtherPortClick(s)); });
        return;
    }
    // The names are copied here on the GUI thread and captured by value, so the station-side
    // lambda does not read the widget.
    QStringList shown;
    for (int i = 0; i < ports_->count() - 1; ++i)
        shown << ports_->itemText(i);
    host_.run(this, [chosen, shown, index](Station &s) { return chosen(qm::ComComboBox1Change(s, shown, index)); });
}

void ConfigurarTab::Button12Click()
{
    host_.run([](Station &s) { qm::Button12Click(s); });
}

void ConfigurarTab::ComComboBaudChange(int entry)
{
    // `entry` is the index of the activated item in `baudList()`.
    host_.run([entry](Station &s) { qm::ComComboBaudChange(s, entry); });
}

void ConfigurarTab::RadioButton1MouseDown()
{
    host_.run([](Station &s) { qm::RadioButton1MouseDown(s); });
}

void ConfigurarTab::RadioButton2MouseDown()
{
    host_.run([](Station &s) { qm::RadioButton2MouseDown(s); });
}

void ConfigurarTab::RadioButton3MouseDown()
{
    host_.run([](Station &s) { qm::RadioButton3MouseDown(s); });
}

void ConfigurarTab::RadioButton4MouseDown()
{
    host_.run([](Station &s) { qm::RadioButton4MouseDown(s); });
}

void ConfigurarTab::CheckBox1MouseDown()
{
    host_.run([](Station &s) { qm::CheckBox1MouseDown(s); });
}

void ConfigurarTab::setPortItems(const QStringList &names, int current)
{
    // Blocks the combo's signals while it is refilled and reselected, so neither step emits them.
    const QSignalBlocker block(ports_);
    QStringList now;
    for (int i = 0; i < ports_->count(); ++i)
        now << ports_->itemText(i);
    const QStringList items = QStringList(names) << kOtherPortEntry;
    // The list is rebuilt only when its items differ, which leaves an unchanged list and its state
    // alone.
    if (now != items) {
        ports_->clear();
        ports_->addItems(items);
    }
    // An index outside `names` clears the selection, and the other-port entry is never
    // preselected. For example, with 2 names, `current` = 2 gives -1.
    ports_->setCurrentIndex(current >= 0 && current < names.size() ? current : -1);
}

void ConfigurarTab::refreshPortList()
{
    // Keep the entry shown if it is still there; its index may have moved.
    // A typed path stays in the list while it is the one chosen.
    const QString shown = ports_->currentText();
    // A port typed by path is passed as the kept entry so it stays listed while it is the one
    // shown. When the other-port entry is shown, nothing is kept.
    const QStringList names = sortedPortList(port_, shown == kOtherPortEntry ? QString() : shown);
    // `indexOf` gives -1 when the shown port is gone, which clears the selection.
    setPortItems(names, int(names.indexOf(shown)));
}

void ConfigurarTab::applySnapshot(const StationSnapshot &snap)
{
    // Stored so that `setBusy` can combine it with the busy state later.
    portListEnabled_ = snap.portListEnabled;
    setPortItems(snap.portList, snap.portIndex);
    ports_->setEnabled(portListEnabled_ && !host_.busy());
}

void ConfigurarTab::setBusy(bool busy) { ports_->setEnabled(portListEnabled_ && !busy); }

} // namespace qm::gui
