#pragma once
// The tab "Admin": the schedule window, the watchdog times, the data logger,
// the machine list editing, the table purge, the hour-meter reset and the log.

#include "gui/station_host.h"

#include <QWidget>

class QLineEdit;

namespace qm::gui {

inline const QString kCycleCaption = QStringLiteral("Ciclo ideal");
inline const QString kCyclePrompt = QStringLiteral("Ciclo ideal (s/peca) de %1 (vazio: sem ciclo ideal)");
inline const QString kCycleNoMachine = QStringLiteral("Selecione na lista a maquina do ciclo ideal.");

class AdminTab : public QWidget {
    Q_OBJECT
public:
    explicit AdminTab(StationHost &host, QWidget *parent = nullptr);

    // Controls disabled while an operation runs.
    QList<QWidget *> deviceControls() const { return deviceControls_; }

public slots:
    void Button17Click();
    void Button4Click();
    void btRstDataLoggerClick();
    void btAddMaqClick();
    void btAlterarClick();
    void btApagaMaqClick();
    // "Ciclo Ideal": the focused machine's ideal cycle time, asked with the one kept as default.
    void btCicloIdealClick();
    void btWdtClick();
    void btWdtLerClick();
    void btRstHorimClick();

private:
    StationHost &host_;
    QLineEdit *wdtHorim_ = nullptr;
    QLineEdit *wdtCount_ = nullptr;
    QList<QWidget *> deviceControls_;
};

} // namespace qm::gui
