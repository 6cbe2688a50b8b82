#pragma once
// The five windows besides the main window, created hidden at start in the
// program's order. Their contents come with their own features.

#include <QWidget>

namespace qm::gui {

class StationHost;

class HiddenWindow : public QWidget {
    Q_OBJECT
public:
    HiddenWindow(const QString &className, const QString &instanceName, const QString &title, QSize client);
    QString className() const { return className_; }

private:
    QString className_;
};

// TFDataBase, TFColAut, TFrmManut, TfrmSinal, TfrmFalhas, in creation order.
// `mainWindow` is the main window whose machine list the schedule window uses.
std::vector<HiddenWindow *> createOtherWindows(StationHost &host, QWidget *mainWindow);

} // namespace qm::gui
