/*
 * Shows the current fault alert in a non-modal window driven by the station's alert state.
 * showAlert takes a FaultAlert snapshot and applies it only when its revision is newer than the
 * last one applied; it then hides the window or fills it, showing it if needed. The buttons report
 * back through signals: Reconhecer emits acknowledgeRequested, and any close of the window emits
 * dismissed from closeEvent.
 */
#include "gui/fault_alert_window.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace qm::gui {

FaultAlertWindow::FaultAlertWindow(QWidget *parent)
    : QWidget(parent, Qt::Window), heading_(new QLabel), grid_(new QTableWidget(0, 4)),
      acknowledge_(new QPushButton(kAcknowledge))
{
    setObjectName(QStringLiteral("frmAlertaFalhas"));
    setWindowTitle(kAlertTitle);
    // Polling and the other windows go on while it is open.
    setWindowModality(Qt::NonModal);
    resize(560, 240);

    heading_->setObjectName(QStringLiteral("lbAlertaFalhas"));
    QFont bold = heading_->font();
    bold.setBold(true);
    heading_->setFont(bold);
    grid_->setObjectName(QStringLiteral("gdAlertaFalhas"));
    grid_->setHorizontalHeaderLabels({kAlertUnit, kAlertAddressColumn, kAlertState, kAlertSinceColumn});
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionMode(QAbstractItemView::NoSelection);
    grid_->setFocusPolicy(Qt::NoFocus);
    grid_->verticalHeader()->hide();
    grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    grid_->horizontalHeader()->setStretchLastSection(true);
    acknowledge_->setObjectName(QStringLiteral("btReconhecer"));
    auto *close = new QPushButton(kCloseAlert);
    close->setObjectName(QStringLiteral("btFecharAlerta"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(acknowledge_);
    buttons->addWidget(close);
    auto *box = new QVBoxLayout(this);
    box->addWidget(heading_);
    box->addWidget(grid_, 1);
    box->addLayout(buttons);

    connect(acknowledge_, &QPushButton::clicked, this, &FaultAlertWindow::acknowledgeRequested);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
}

void FaultAlertWindow::showAlert(const FaultAlert &alert)
{
    // Steps may arrive late or twice: revision 4 after revision 5 was applied, or revision 5
    // again, changes nothing.
    if (alert.revision <= revision_)
        return;
    revision_ = alert.revision;
    if (!alert.shown) {
        // hide() sends no close event, so a hide asked by the alert does not emit dismissed.
        hide();
        return;
    }
    heading_->setText(alert.heading);
    // The row count follows the alert and setItem replaces old cells, so rows of an earlier,
    // longer alert do not remain.
    grid_->setRowCount(int(alert.rows.size()));
    for (int i = 0; i < int(alert.rows.size()); ++i) {
        const FaultAlertRow &r = alert.rows[size_t(i)];
        const QString cells[] = {r.name, QString::number(r.address), r.state, r.since};
        for (int c = 0; c < 4; ++c)
            grid_->setItem(i, c, new QTableWidgetItem(cells[c]));
    }
    // Reconhecer is usable only while some fault is unacknowledged.
    acknowledge_->setEnabled(alert.unacknowledged);
    // A window already open is refreshed in place, not raised again on each poll.
    if (!isVisible()) {
        show();
        raise();
    }
}

QString FaultAlertWindow::shownText() const
{
    QStringList lines{heading_->text()};
    // One line per row: unit, address label, address, ": ", state, since label, time. Each cell
    // exists because showAlert fills all four columns.
    for (int i = 0; i < grid_->rowCount(); ++i)
        lines << grid_->item(i, 0)->text() + kAlertAddress + grid_->item(i, 1)->text() + QStringLiteral(": ")
                     + grid_->item(i, 2)->text() + kAlertSince + grid_->item(i, 3)->text();
    return lines.join(QLatin1Char('\n'));
}

void FaultAlertWindow::closeEvent(QCloseEvent *event)
{
    // Closing it is the operator's answer, as the sound's hint says: it acknowledges.
    event->accept();
    // The close button calls close(), so it and the title-bar close both end here.
    emit dismissed();
}

} // namespace qm::gui
