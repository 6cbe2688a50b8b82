#pragma once
// The tab "Parcial": the piece counter and the hour meter of one unit.

#include "gui/station_host.h"

#include <QWidget>

namespace qm::gui {

class ParcialTab : public QWidget {
    Q_OBJECT
public:
    explicit ParcialTab(StationHost &host, QWidget *parent = nullptr);

    QList<QWidget *> deviceControls() const { return deviceControls_; }

public slots:
    void btAtualizaPecasClick();
    void Button16Click();
    void btLeHorimClick();
    void CheckBox2Change(bool checked);

private:
    StationHost &host_;
    QList<QWidget *> deviceControls_;
};

} // namespace qm::gui
