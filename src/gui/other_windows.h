#pragma once
// The five windows besides the main window, created hidden at start in the
// program's order. Their contents come with their own features.

#include <QWidget>

class QTableView;

namespace qm::gui {

class StationHost;

class HiddenWindow : public QWidget {
    Q_OBJECT
public:
    HiddenWindow(const QString &className, const QString &instanceName, const QString &title, QSize client);
    QString className() const { return className_; }

protected:
    // The window grows (up to the screen's width) whenever `grid` shows rows
    // whose columns would not fit whole: no column hides beyond the right edge.
    void keepColumnsVisible(QTableView *grid);
    void showEvent(QShowEvent *event) override;

private:
    void fitColumns(QTableView *grid);

    QString className_;
    QList<QTableView *> grids_;
};

// TFDataBase, TFColAut, TFrmManut, TfrmSinal, TfrmFalhas, in creation order.
// `mainWindow` is the main window whose machine list the schedule window uses.
std::vector<HiddenWindow *> createOtherWindows(StationHost &host, QWidget *mainWindow);

} // namespace qm::gui
