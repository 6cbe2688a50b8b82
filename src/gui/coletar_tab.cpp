#include "gui/coletar_tab.h"

#include "core/collect/collection.h"
#include "core/device/counter_ops.h"
#include "core/station.h"
#include "gui/tab_widgets.h"

#include <QCheckBox>
#include <QGridLayout>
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
    collect_ = collect;
    g->addWidget(collect, 1, 0);
    g->addWidget(later(button("Button7", QStringLiteral("Bd Tabela (abrir) "))), 1, 1);
    auto *counterBox = named(new QCheckBox(QStringLiteral("Autaliza Contador")), "ckbAtualizaContador");
    g->addWidget(counterBox, 2, 0);
    g->addWidget(later(button("Button5", QStringLiteral("Abrir Log"))), 2, 1);
    g->setRowStretch(3, 1);

    deviceControls_ << collect;
    connect(collect, &QPushButton::clicked, this, &ColetarTab::Button3Click);
    connect(counterBox, &QCheckBox::clicked, this, &ColetarTab::ckbAtualizaContadorMouseDown);
}

void ColetarTab::Button3Click()
{
    host_.run([](Station &s) { qm::Button3Click(s); });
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
