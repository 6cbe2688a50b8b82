#pragma once
// The fault log window `TfrmFalhas` ("Relatorio de Falhas"): the rows of
// `tbFalhas` in a grid read lazily, a note on a fault, the search for the next
// fault, deleting a row and emptying the table. The work runs on the station
// thread; the grid is read again when it has changed the table.

#include "core/faults/fault_log.h"
#include "gui/other_windows.h"

#include <memory>

class QPushButton;
class QTableView;

namespace qm::gui {

class FaultTableModel;
class StationHost;

inline const QString kOpenFaults = QStringLiteral("Abrir Falhas");
inline const QString kCloseFaults = QStringLiteral("Fechar Falhas");

class FaultLogWindow : public HiddenWindow {
    Q_OBJECT
public:
    // `mainWindow` holds the button `btAbrirFrmFalha`.
    FaultLogWindow(StationHost &host, QWidget *mainWindow);

    // Opens the grid's reading of the table (`dsetFalhas`) unless it is open.
    void openTable();
    FaultTableModel &model() { return *model_; }
    QTableView &grid() { return *grid_; }

public slots:
    void btAnotarFalhaClick();
    void btBuscaManClick();
    void btDeletarRegClick();
    void btApagarTabClick();
    void Button1Click();
    // The station changed the table: the grid shows it again.
    void refresh();
    // The station shows `line`, its tables in `tablesPath`: the grid shows that
    // line's faults.
    void showLine(const QString &line, const QString &tablesPath);

signals:
    // An operation of this window has ended and the grid shows its outcome.
    void operationDone();

protected:
    void showEvent(QShowEvent *event) override;   // FormShow
    void closeEvent(QCloseEvent *event) override; // FormClose

private:
    // Runs `op` with the grid's selected row as the current row, then shows the
    // current row and column it leaves.
    void runOnLog(std::function<bool(Station &, FaultLog &)> op);
    void showCurrent(std::optional<qint64> id, int column);
    void setMainCaption(const QString &caption);

    StationHost &host_;
    QWidget *main_;
    FaultTableModel *model_;
    QTableView *grid_;
    // The log's state lives on the station thread with the work.
    std::shared_ptr<FaultLog> log_ = std::make_shared<FaultLog>();
    // Where the faults are and whose; the working directory's file until the
    // station has said otherwise.
    QString tablesPath_;
    QString line_ = QStringLiteral("");
};

} // namespace qm::gui
