#include "gui/manut_tab.h"

#include "gui/tab_widgets.h"

#include <QGridLayout>
#include <QVBoxLayout>

namespace qm::gui {

ManutTab::ManutTab(StationHost &host, QWidget *parent) : QWidget(parent), host_(host)
{
    setObjectName(QStringLiteral("Manut"));
    auto *g = new QGridLayout(this);
    auto *tot = new QGridLayout;
    const char *names[] = {"edTotOn", "edTotOff", "edTotLin"};
    const char *defaults[] = {"TotalOn", "TotalOff", "TotalLinha"};
    const char *captions[] = {"Trabalhado", "Parado", "Energizado"};
    for (int i = 0; i < 3; ++i) {
        tot->addWidget(field(names[i], QString::fromLatin1(defaults[i])), 0, i);
        tot->addWidget(label(QString::fromLatin1(captions[i])), 1, i);
    }
    tot->addWidget(label(QStringLiteral("1/1000 horas")), 2, 0, 1, 3);
    g->addWidget(group(QStringLiteral("Totalizacao"), tot), 0, 0);
    auto *man = new QVBoxLayout;
    man->addWidget(later(button("btAddManu", QStringLiteral("Adicionar Servo"))));
    man->addWidget(later(button("BtManut", QStringLiteral("Adm.Manutencao"))));
    man->addWidget(later(button("btAtualizaMan", QStringLiteral("Relatorio Todos"))));
    g->addWidget(group(QStringLiteral("Manutencao"), man), 0, 1);
    g->setRowStretch(1, 1);
}

} // namespace qm::gui
