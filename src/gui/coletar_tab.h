#pragma once
// The tab "Coletar": the collection with its progress bar, the table window,
// the piece-counter setting of the collection and the log.

#include "gui/station_host.h"

#include <QWidget>

class QPushButton;

namespace qm::gui {

class LogViewer;

class ColetarTab : public QWidget {
    Q_OBJECT
public:
    explicit ColetarTab(StationHost &host, QWidget *parent = nullptr);

    QList<QWidget *> deviceControls() const { return deviceControls_; }
    // "Coletar Dados", the window's default button.
    QPushButton *collectButton() const { return collect_; }

public slots:
    void Button3Click();
    void ckbAtualizaContadorMouseDown(bool on);
    void Button7Click(); // the table window shown or hidden
    void Button5Click(); // "Abrir Log" / "Fechar Log"
    void btCancelarColetaClick();

public:
    // True while the log viewer was opened by "Abrir Log".
    bool LogOpen = false;

private:
    StationHost &host_;
    QPushButton *collect_ = nullptr;
    QPushButton *cancel_ = nullptr;
    bool collecting_ = false; // a collection this tab started runs
    QList<QWidget *> deviceControls_;
    LogViewer *logViewer_ = nullptr;
};

} // namespace qm::gui
