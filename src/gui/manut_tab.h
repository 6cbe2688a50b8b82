#pragma once
// The tab "Manut": the lifetime hour totals of a unit and the maintenance commands.

#include "gui/station_host.h"

#include <QWidget>

namespace qm::gui {

class ManutTab : public QWidget {
    Q_OBJECT
public:
    explicit ManutTab(StationHost &host, QWidget *parent = nullptr);

    QList<QWidget *> deviceControls() const { return deviceControls_; }

public slots:
    void btAddManuClick();
    void BtManutClick();
    void btAtualizaManClick();

private:
    StationHost &host_;
    QList<QWidget *> deviceControls_;
};

} // namespace qm::gui
