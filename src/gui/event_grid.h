#pragma once
// The event table's grid: a table view over the model's window of rows and a
// scroll bar of its own that runs over the table's ids. The view never holds
// more rows than it shows, so neither memory nor opening time grows with the
// table; the wheel, the arrow and page keys, Ctrl+Home and Ctrl+End, and the
// scroll bar move the window instead of the view.

#include <QWidget>

class QAbstractItemModel;
class QScrollBar;
class QTableView;

namespace qm {
class EventTableModel;
}

namespace qm::gui {

class EventGrid : public QWidget {
    Q_OBJECT
public:
    // `shown` is what the view displays: `model` or a proxy over it.
    EventGrid(EventTableModel &model, QAbstractItemModel *shown, QWidget *parent = nullptr);

    QTableView *view() const { return view_; }
    QScrollBar *scrollBar() const { return bar_; }
    // Hands the cell being edited to the model, if any.
    void commitOpenEdit();
    // Writes what the open editor holds and closes it: the rows under it are
    // about to be read again.
    void finishOpenEdit();
    // Moves the window by rows (down when positive) and the scroll bar with it.
    void scrollRows(int rows);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitWindow();
    void syncBar();
    void barAction(int action);
    void barMoved(int value);
    int valueOf(qint64 id) const;
    qint64 idOf(int value) const;

    EventTableModel &model_;
    QTableView *view_;
    QScrollBar *bar_;
    qint64 scale_ = 1; // ids per step of the scroll bar, beyond the range of an int
    int wheelRest_ = 0;
};

} // namespace qm::gui
