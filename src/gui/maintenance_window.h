#pragma once
// The maintenance window `TFrmManut`: the enrolled units (`DBGMain`) and the
// items of the selected unit (`DBGManute`), with the item commands. The tables
// are read and written on the station thread; the grids show copies. An item
// edited in the grid is written when its row is left, another unit is selected,
// "Salvar" is pressed or the window closes.

#include "core/store/tables.h"
#include "gui/other_windows.h"

#include <QColor>
#include <QSet>
#include <functional>
#include <optional>

class QStandardItemModel;
class QTableView;

namespace qm {
class Station;
}

namespace qm::gui {

class StationHost;

// The colour of a due task name, and of one due within 10 % of its period.
inline const QColor kDueRed(255, 0, 0);
inline const QColor kDueSoonAmber(230, 140, 0);

class MaintenanceWindow : public HiddenWindow {
    Q_OBJECT
public:
    explicit MaintenanceWindow(StationHost &host);

    // Reads the tables (E052 when they cannot be read).
    void FormCreate();
    // Shows the window on `unit` (none: nothing enrolled), the tables read anew.
    void openOn(std::optional<int> unit);
    // Writes what was edited, then hides the window.
    void closeWindow();

    bool editMode() const { return editMode_; }
    std::optional<int> currentUnit() const { return unit_; }
    // The pen of a cell of DBGManute: red or amber for the task name of a due
    // or nearly due item, otherwise the grid's own (an invalid colour).
    QColor DBGManuteDrawColumnCell(int row, int column) const;

public slots:
    void btManuEditClick();
    void btAddManutClick();
    void btSalvaManuClick();
    void btGravarClick();
    void btDelManutClick();
    void btDeletarServoClick();

signals:
    // The grids show the tables again (tests wait for it).
    void shown();
    // Closed by its own close button.
    void closedByOperator();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    struct Tables {
        bool ok = true;
        QVector<MaintenanceUnit> units;
        std::optional<int> unit;
        QVector<MaintenanceItem> items;
        std::optional<qint64> currentItem;
        bool confirmed = false; // the command's question was answered Yes
    };
    // Runs `work` on the station; when it returns true the tables are read and
    // shown again. `done` runs on the GUI thread with Tables::confirmed.
    void runThenShow(std::function<bool(Station &, Tables &)> work, std::function<void(bool)> done = {});
    static void read(Station &s, Tables &t);
    void show(const Tables &t);
    void setEditMode(bool on);
    // Another operation ended (a reading on the main window may have changed the
    // totals): read the grids again unless something typed would be lost.
    void operationEnded();
    bool editorOpen() const;
    void saveEdited();
    void commitEditor();
    QVector<MaintenanceItem> editedItems(std::optional<qint64> except = std::nullopt) const;
    std::optional<MaintenanceItem> itemAt(int row) const;
    void unitClicked(int row);
    void itemRowLeft(int previousRow);

    StationHost &host_;
    QTableView *main_ = nullptr;
    QTableView *items_ = nullptr;
    QStandardItemModel *unitModel_ = nullptr;
    QStandardItemModel *itemModel_ = nullptr;
    QVector<MaintenanceItem> rows_;
    std::optional<int> unit_;
    QSet<int> edited_;
    bool editMode_ = false;
    bool filling_ = false;
    // The window's own operation has just ended: its finish is no news.
    bool ownRunEnded_ = false;
};

} // namespace qm::gui
