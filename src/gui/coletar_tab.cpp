/*
 * Builds the collection tab and wires each control to a handler. Device work goes through
 * `StationHost::run`, and the table and log buttons show or hide their windows. "Coletar Dados"
 * sets `collecting_` before handing the collection to the host. The host's `busyChanged` signal
 * then keeps "Cancelar Coleta" enabled only while the host is busy with a collection this tab
 * started, and clears `collecting_` once the host goes idle. Cancelling only raises a flag on the
 * station. The table and log buttons switch their captions to match what they will do next.
 */
#include "gui/coletar_tab.h"

#include "core/collect/collection.h"
#include "core/device/counter_ops.h"
#include "core/station.h"
#include "gui/database_window.h"
#include "gui/log_viewer.h"
#include "gui/tab_widgets.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>

namespace qm::gui {

ColetarTab::ColetarTab(StationHost &host, QWidget *parent) : QWidget(parent), host_(host)
{
    setObjectName(QStringLiteral("Coletar"));
    auto *g = new QGridLayout(this);
    auto *bar = named(new QProgressBar, "ProgressBar1");
    bar->setRange(0, 100);
    bar->setValue(0);
    g->addWidget(bar, 0, 0, 1, 2);
    auto *collect = button("Button3", QStringLiteral("Coletar Dados"));
    collect->setDefault(true); // drawn as the default button; Enter: the main window's keyPressEvent
    collect->setAutoDefault(true);
    // Kept so `collectButton()` can hand the button out.
    collect_ = collect;
    g->addWidget(collect, 1, 0);
    auto *table = button("Button7", QStringLiteral("Bd Tabela (abrir) "));
    g->addWidget(table, 1, 1);
    auto *counterBox = named(new QCheckBox(QStringLiteral("Autaliza Contador")), "ckbAtualizaContador");
    g->addWidget(counterBox, 2, 0);
    auto *log = button("Button5", QStringLiteral("Abrir Log"));
    g->addWidget(log, 2, 1);
    // The unit in progress, then what became of each unit.
    auto *status = named(new QLabel, "lbColeta");
    status->setWordWrap(true);
    status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    g->addWidget(status, 4, 0, 1, 2);
    // Starts disabled; only `Button3Click` and the `busyChanged` handler enable it.
    cancel_ = button("btCancelarColeta", QStringLiteral("Cancelar Coleta"),
                     QStringLiteral("Termina a coleta depois da troca em curso: o servo em coleta guarda "
                                    "seus eventos,\nos servos ja coletados ficam gravados."));
    cancel_->setEnabled(false);
    g->addWidget(cancel_, 3, 0);
    g->setRowStretch(4, 1);

    // Only the collect button is listed here; the cancel, table and log buttons and the counter
    // box are not.
    deviceControls_ << collect;
    connect(collect, &QPushButton::clicked, this, &ColetarTab::Button3Click);
    connect(counterBox, &QCheckBox::clicked, this, &ColetarTab::ckbAtualizaContadorMouseDown);
    connect(table, &QPushButton::clicked, this, &ColetarTab::Button7Click);
    connect(log, &QPushButton::clicked, this, &ColetarTab::Button5Click);
    connect(cancel_, &QPushButton::clicked, this, &ColetarTab::btCancelarColetaClick);
    // `collecting_` is cleared when the host goes idle. A later busy period started by another tab
    // therefore leaves cancel disabled, because `busy && collecting_` is false.
    connect(&host_, &StationHost::busyChanged, this, [this](bool busy) {
        if (!busy)
            collecting_ = false;
        cancel_->setEnabled(busy && collecting_);
    });
}

void ColetarTab::Button7Click()
{
    DatabaseWindow *w = databaseWindow();
    if (!w)
        return;
    // Found by the object name the constructor gave it. The caption names the action the next
    // click takes.
    auto *b7 = findChild<QPushButton *>(QStringLiteral("Button7"));
    if (w->isVisible()) {
        w->hide();
        b7->setText(QStringLiteral("Bd Tabela (abrir)"));
    } else {
        w->show();
        w->raise();
        w->activateWindow();
        b7->setText(QStringLiteral("Bd Tabela (fechar)"));
    }
}

void ColetarTab::Button5Click()
{
    auto *b5 = findChild<QPushButton *>(QStringLiteral("Button5"));
    // The viewer is created on the first click only, parented to the tab, and reads the log path
    // from the station's directory.
    if (!logViewer_) {
        logViewer_ = new LogViewer(host_.station().dir.logPath(), this);
        // Closed by its own title bar: the button offers to open it again.
        connect(logViewer_, &LogViewer::closed, this, [this, b5] {
            LogOpen = false;
            b5->setText(QStringLiteral("Abrir Log"));
        });
    }
    // `LogOpen` flips on every click. After the viewer's own `closed` signal it is already false,
    // so the next click shows the viewer again.
    if (!LogOpen) {
        logViewer_->show();
        logViewer_->raise();
        b5->setText(QStringLiteral("Fechar Log"));
    } else {
        logViewer_->hide();
        b5->setText(QStringLiteral("Abrir Log"));
    }
    LogOpen = !LogOpen;
}

void ColetarTab::Button3Click()
{
    // Set before the work is handed over, so the `busyChanged` handler for this run sees a
    // collection in progress.
    collecting_ = true;
    // The collection's result is handed straight to `offerClockSet` on the station side.
    host_.run([](Station &s) { qm::offerClockSet(s, qm::Button3Click(s)); });
    // Enabled when the host already reports busy right after accepting the work.
    cancel_->setEnabled(host_.busy());
}

void ColetarTab::btCancelarColetaClick()
{
    // Read between two exchanges by the collection itself.
    host_.station().cancelRequested = true;
    // Disabled at once so the request is not sent twice; the collection finishes its current
    // exchange before stopping.
    cancel_->setEnabled(false);
}

void ColetarTab::ckbAtualizaContadorMouseDown(bool on)
{
    // The station still holds the state before the click: the setting stored is
    // the one the box takes, and the box's new state follows in the same step.
    host_.run([on](Station &s) {
        qm::ckbAtualizaContadorMouseDown(s);
        s.view.setChecked(QStringLiteral("ckbAtualizaContador"), on);
    });
}

} // namespace qm::gui
