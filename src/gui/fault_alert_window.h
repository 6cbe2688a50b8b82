#pragma once
// The fault alert: one window, not modal, that lists every unit the latest
// poll found in fault. Each poll replaces what it shows; it shows only what
// core computed and hands the operator's "Reconhecer" and closing back to core.

#include "core/faults/fault_poll.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QTableWidget;

namespace qm::gui {

inline const QString kAlertUnit = QStringLiteral("Servo");
inline const QString kAlertAddressColumn = QStringLiteral("Endereco");
inline const QString kAlertState = QStringLiteral("Estado");
inline const QString kAlertSinceColumn = QStringLiteral("Desde");

class FaultAlertWindow : public QWidget {
    Q_OBJECT
public:
    explicit FaultAlertWindow(QWidget *parent = nullptr);

    // Shows, updates or hides the window as `alert` says; an alert older than
    // the one shown is ignored.
    void showAlert(const FaultAlert &alert);
    // What the window shows: the heading and one line per row of the grid, in
    // the form of FaultAlert::text().
    QString shownText() const;

signals:
    void acknowledgeRequested();
    // The operator closed the window.
    void dismissed();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QLabel *heading_;
    QTableWidget *grid_;
    QPushButton *acknowledge_;
    quint64 revision_ = 0;
};

} // namespace qm::gui
