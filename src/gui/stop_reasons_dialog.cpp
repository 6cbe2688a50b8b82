/*
 * Edits the stop reasons as editable list items and the minimum stop as whole minutes in a spin
 * box. The caller reads reasons() and minStopSecs() once the dialog has been accepted.
 */
#include "gui/stop_reasons_dialog.h"

#include "gui/tab_widgets.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>

namespace qm::gui {

StopReasonsDialog::StopReasonsDialog(const QStringList &reasons, int minStopSecs, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmMotivos"));
    setWindowTitle(QStringLiteral("Motivos de parada"));
    list_ = named(new QListWidget, "lbMotivos");
    for (const QString &r : reasons) {
        auto *item = new QListWidgetItem(r, list_);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
    auto *add = button("btNovoMotivo", QStringLiteral("Incluir"));
    auto *remove = button("btApagaMotivo", QStringLiteral("Retirar"));
    minutes_ = named(new QSpinBox, "edParadaMinima");
    // The range is 0 to 1440 minutes. For example, a setting of 90 seconds opens as (90 + 59) / 60
    // = 2 min.
    minutes_->setRange(0, 24 * 60);
    minutes_->setSuffix(QStringLiteral(" min"));
    // Whole minutes: a setting in seconds rounds up, so no shorter stop comes in.
    minutes_->setValue((minStopSecs + 59) / 60);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    auto *g = new QGridLayout(this);
    g->addWidget(list_, 0, 0, 1, 2);
    g->addWidget(add, 1, 0);
    g->addWidget(remove, 1, 1);
    g->addWidget(label(QStringLiteral("Parada minima com motivo:")), 2, 0);
    g->addWidget(minutes_, 2, 1);
    g->addWidget(buttons, 3, 0, 1, 2);

    // A new item starts editable and in edit mode, so the operator can type its name at once.
    connect(add, &QPushButton::clicked, this, [this] {
        auto *item = new QListWidgetItem(QStringLiteral("Novo motivo"), list_);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        list_->setCurrentItem(item);
        list_->editItem(item);
    });
    connect(remove, &QPushButton::clicked, this, [this] { delete list_->currentItem(); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QStringList StopReasonsDialog::reasons() const
{
    QStringList out;
    for (int i = 0; i < list_->count(); ++i) {
        // A line break would split the stored list.
        const QString r = list_->item(i)->text().simplified();
        // Texts are compared after simplified(), so "Falta  peca" and "Falta peca" count as one.
        // The first occurrence keeps its place.
        if (!r.isEmpty() && !out.contains(r))
            out << r;
    }
    return out;
}

int StopReasonsDialog::minStopSecs() const
{
    // The result is always a multiple of 60, so a 90-second setting that is opened and accepted
    // comes back as 120.
    return minutes_->value() * 60;
}

} // namespace qm::gui
