/*
 * Builds the "Manut" tab: three hour-total fields with captions and three maintenance buttons, all
 * three buttons exposed through deviceControls(). Each click hands its work to the station thread
 * through host_.run. The open and report commands first look up their top-level window by object
 * name and do nothing when it is missing. The maintenance button toggles: a visible window is
 * closed on the GUI thread; otherwise the station decides whether to open, and a yes returns a GUI
 * step that opens the window on the unit given.
 */
#include "gui/manut_tab.h"

#include "core/maintenance/due_list.h"
#include "core/maintenance/maintenance_plans.h"
#include "core/station.h"
#include "gui/due_list_window.h"
#include "gui/maintenance_window.h"
#include "gui/tab_widgets.h"

#include <QApplication>
#include <QGridLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm::gui {

ManutTab::ManutTab(StationHost &host, QWidget *parent) : QWidget(parent), host_(host)
{
    setObjectName(QStringLiteral("Manut"));
    auto *g = new QGridLayout(this);
    auto *tot = new QGridLayout;
    // The three arrays are parallel: index i gives a field's object name, its default text and the
    // caption placed under it in column i.
    const char *names[] = {"edTotOn", "edTotOff", "edTotLin"};
    const char *defaults[] = {"TotalOn", "TotalOff", "TotalLinha"};
    const char *captions[] = {"Trabalhado", "Parado", "Energizado"};
    for (int i = 0; i < 3; ++i) {
        tot->addWidget(field(names[i], QString::fromLatin1(defaults[i])), 0, i);
        tot->addWidget(label(QString::fromLatin1(captions[i])), 1, i);
    }
    // The unit caption spans all three columns of row 2.
    tot->addWidget(label(QStringLiteral("1/1000 horas")), 2, 0, 1, 3);
    g->addWidget(group(QStringLiteral("Totalizacao"), tot), 0, 0);
    auto *man = new QVBoxLayout;
    auto *enrol = button("btAddManu", QStringLiteral("Adicionar Servo"));
    auto *open = button("BtManut", QStringLiteral("Adm.Manutencao"),
                        QStringLiteral("Adicionar servos. Reinicializar periodo.\nEditar nomes de manutencao.\n"
                                       "Abre somente se o servo estiver ativo."));
    auto *all = button("btAtualizaMan", QStringLiteral("Relatorio Todos"));
    man->addWidget(enrol);
    man->addWidget(open);
    man->addWidget(all);
    deviceControls_ << enrol << open << all;
    connect(enrol, &QPushButton::clicked, this, &ManutTab::btAddManuClick);
    connect(open, &QPushButton::clicked, this, &ManutTab::BtManutClick);
    connect(all, &QPushButton::clicked, this, &ManutTab::btAtualizaManClick);
    g->addWidget(group(QStringLiteral("Manutencao"), man), 0, 1);
    g->setRowStretch(1, 1);
}

namespace {
// Returns the first top-level widget whose object name matches, cast to W; null when none matches
// or when the match is not a W, as qobject_cast yields null then.
template <typename W> W *topLevel(const char *name)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name))
            return qobject_cast<W *>(w);
    return nullptr;
}
} // namespace

void ManutTab::btAddManuClick()
{
    host_.run([](Station &s) { qm::btAddManuClick(s); });
}

void ManutTab::BtManutClick()
{
    auto *manut = topLevel<MaintenanceWindow>("FrmManut");
    auto *b = findChild<QPushButton *>(QStringLiteral("BtManut"));
    // Without the maintenance window the click does nothing.
    if (!manut)
        return;
    // A visible window is closed right here on the GUI thread, its edits written first by
    // closeWindow, and the caption goes back to "Manut(abrir)".
    if (manut->isVisible()) {
        manut->closeWindow();
        b->setText(QStringLiteral("Manut(abrir)"));
        return;
    }
    // The QPointer turns null if the button is destroyed before the GUI step runs, so the step
    // checks it before setting the caption.
    QPointer<QPushButton> button(b);
    host_.run(manut, [manut, button](Station &s) -> StationHost::GuiStep {
        const OpenResult r = qm::BtManutClick(s, refreshHourTotals);
        // When the station declines to open, an empty step is returned and the window stays
        // hidden.
        if (!r.open)
            return {};
        // The unit is copied out of the result, so the GUI step reads no station state.
        return [manut, button, unit = r.unit] {
            manut->openOn(unit);
            if (button)
                button->setText(QStringLiteral("Manut(fechar)"));
        };
    });
}

void ManutTab::btAtualizaManClick()
{
    auto *sinal = topLevel<DueListWindow>("frmSinal");
    if (!sinal)
        return;
    host_.run(sinal, [sinal](Station &s) -> StationHost::GuiStep {
        const DueListRun run = qm::btAtualizaManClick(s, refreshHourTotals);
        QVector<DueItem> stored;
        // The stored due list is read only when the run stored one; a failed read reports E054
        // through the station's operator messages, and the window is still shown the run.
        if (run.stored && !readDueList(s, stored))
            s.op.message(kE054);
        return [sinal, run, stored] { sinal->showRun(run, stored); };
    });
}

} // namespace qm::gui
