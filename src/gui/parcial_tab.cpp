/*
 * Builds the "Parcial" tab: a piece-counter group, an hour-meter group and an on/off hour-meter
 * group. Every button and the checkbox only hand the matching qm:: station function to host_.run,
 * so the device work is done on a Station rather than in the slot. The controls that reach the
 * device are gathered in deviceControls_ and exposed through deviceControls(); the plain fields
 * and labels are not.
 */
#include "gui/parcial_tab.h"

#include "core/device/counter_ops.h"
#include "core/device/hour_meter_ops.h"
#include "core/station.h"
#include "gui/tab_widgets.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>

namespace qm::gui {

ParcialTab::ParcialTab(StationHost &host, QWidget *parent) : QWidget(parent), host_(host)
{
    setObjectName(QStringLiteral("Parcial"));
    auto *g = new QGridLayout(this);
    auto *pecas = new QHBoxLayout;
    auto *setCount = button("Button16", QStringLiteral("Alterar Pcs"), QStringLiteral("Use para zerar ou alterar."));
    auto *readCount = button("btAtualizaPecas", QStringLiteral("Atualizar"));
    pecas->addWidget(setCount);
    pecas->addWidget(field("Edit5", QStringLiteral("Pecas")));
    pecas->addWidget(readCount);
    g->addWidget(group(QStringLiteral("Contador Pecas"), pecas), 0, 0, 1, 2);
    // Only these two buttons are listed for the counter; the "Pecas" field is not.
    deviceControls_ << setCount << readCount;
    connect(setCount, &QPushButton::clicked, this, &ParcialTab::Button16Click);
    connect(readCount, &QPushButton::clicked, this, &ParcialTab::btAtualizaPecasClick);

    auto *hor = new QGridLayout;
    auto *read = button("btLeHorim", QStringLiteral("Horimetro"));
    hor->addWidget(read, 0, 0);
    // These three arrays run in parallel: entry i gives row i+1 its time field, the caption's
    // object name and the caption's text.
    const char *times[] = {"Edit6", "Edit7", "Edit8"};
    const char *captions[] = {"Label10", "Label11", "Label12"};
    const char *captionTexts[] = {"H:M:S trabalho", "H:M:S Parado", "H:M:S Energizado"};
    for (int i = 0; i < 3; ++i) {
        hor->addWidget(field(times[i], QStringLiteral("00:00:00")), i + 1, 0);
        hor->addWidget(label(QString::fromLatin1(captionTexts[i]), captions[i]), i + 1, 1);
    }
    auto *hundredths = named(new QCheckBox(QStringLiteral("1/100 h")), "CheckBox2");
    hor->addWidget(hundredths, 0, 1);
    // The start-date field goes in row 4, below the three times.
    hor->addWidget(field("teData", QStringLiteral("data")), 4, 0);
    hor->addWidget(label(QStringLiteral("partida")), 4, 1);
    g->addWidget(group(QStringLiteral("Horimetro"), hor), 1, 0);

    auto *onoff = new QGridLayout;
    onoff->addWidget(field("Edit9", QStringLiteral("0")), 0, 0);
    onoff->addWidget(label(QStringLiteral("Hon")), 0, 1);
    onoff->addWidget(field("Edit10", QStringLiteral("0")), 1, 0);
    onoff->addWidget(label(QStringLiteral("Energizado")), 1, 1);
    g->addWidget(group(QStringLiteral("Horimetro on/off"), onoff), 1, 1, Qt::AlignTop);
    // Row 2 is empty and takes the spare height, so both groups stay at the top.
    g->setRowStretch(2, 1);

    deviceControls_ << read << hundredths;
    connect(read, &QPushButton::clicked, this, &ParcialTab::btLeHorimClick);
    connect(hundredths, &QCheckBox::toggled, this, &ParcialTab::CheckBox2Change);
}

void ParcialTab::btLeHorimClick()
{
    // The reading happens in qm::btLeHorimClick on the Station; this slot only passes it to the
    // host.
    host_.run([](Station &s) { qm::btLeHorimClick(s); });
}

void ParcialTab::CheckBox2Change(bool checked)
{
    // Every change reads again, in the format the box now asks for.
    host_.run([checked](Station &s) { qm::CheckBox2Change(s, checked); });
}

void ParcialTab::btAtualizaPecasClick()
{
    host_.run([](Station &s) { qm::btAtualizaPecasClick(s); });
}

void ParcialTab::Button16Click()
{
    // The counter change itself is qm::Button16Click; nothing is read from the "Pecas" field here.
    host_.run([](Station &s) { qm::Button16Click(s); });
}

} // namespace qm::gui
