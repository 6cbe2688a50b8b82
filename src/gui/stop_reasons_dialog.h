#pragma once
// The plant's list of stop reasons and the shortest stop that takes one, as
// the OEE window edits them; the window saves what the dialog returns.

#include <QDialog>

class QListWidget;
class QSpinBox;

namespace qm::gui {

class StopReasonsDialog : public QDialog {
    Q_OBJECT
public:
    StopReasonsDialog(const QStringList &reasons, int minStopSecs, QWidget *parent = nullptr);

    // The reasons as listed, blank and repeated entries left out.
    QStringList reasons() const;
    int minStopSecs() const;

private:
    QListWidget *list_ = nullptr;
    QSpinBox *minutes_ = nullptr;
};

} // namespace qm::gui
