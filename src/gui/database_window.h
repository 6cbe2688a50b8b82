#pragma once
// The hour-meter table window `TFDataBase` ("Vanteko Q-7305   Tabela
// Horimetro"): the event table in a grid that reads its rows as they come into
// view, coloured by event kind, edited in place (each edit written at once), and
// purged with "Apagar Dados". It exists from program start, hidden.

#include "core/store/event_model.h"
#include "gui/other_windows.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTableView;

namespace qm::gui {

class EventGrid;
class StationHost;

inline const QString kDeleteEventRowQuestion = QStringLiteral("Excluir registro?");

class DatabaseWindow : public HiddenWindow {
    Q_OBJECT
public:
    // `mainWindow` holds `Button7`, whose caption follows this window.
    DatabaseWindow(StationHost &host, QWidget *mainWindow);

    // Opens the table at the path `Caminho` names, after the main window's
    // start-up; reads no rows (E053 when the table cannot be opened).
    void FormCreate();
    // The database path changed ("Caminho BD"): shows it and opens the table
    // there, or leaves it closed when the station could not open it.
    void databasePathChanged(const QString &path, bool opened);

    // Writes the cell being edited, if any, before the table is closed or left.
    void commitOpenEdit();

    EventTableModel &model() { return model_; }
    QTableView *grid() const { return grid_; }
    EventGrid *events() const { return events_; }

public slots:
    void Button1Click();
    void ckbExpandirMouseDown();
    // Reads the window again when the table changed under it.
    void refreshIfChanged();
    // The station shows another line: the grid shows its rows.
    void showLine(const QString &line);

signals:
    // FormCreate has run (tests wait for it).
    void created();

protected:
    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void openTable(const QString &path);

    StationHost &host_;
    QWidget *main_;
    EventTableModel model_;
    EventGrid *events_ = nullptr;
    QTableView *grid_ = nullptr;
    QCheckBox *expandir_ = nullptr;
    QLabel *path_ = nullptr;
    QLabel *hint_ = nullptr;
    bool loaded_ = false; // the window was read since the table was opened
};

// The table window among the program's windows (nullptr before it exists).
DatabaseWindow *databaseWindow();

// The main window's commands around the table, run on the station thread.
void Button13Click(StationHost &host);     // "Caminho BD"
void btDelTabelasClick(StationHost &host); // "Deletar Todas Tabelas"
void Button15Click(StationHost &host);     // "Deletar Log"

} // namespace qm::gui
