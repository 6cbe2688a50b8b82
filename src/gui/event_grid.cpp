/*
 * Pages a large event table through a window of rows held by the model. The view shows only that
 * window and never scrolls itself. A separate scroll bar maps its positions to row ids, scaled
 * when the id span exceeds an int. Keys, the wheel and bar steps or drags become scrollBy,
 * scrollTo or scrollToEnd on the model. Each model change calls syncBar, which sets the bar with
 * its signals blocked so the move is not fed back into the model. Any open cell edit is committed
 * before the window moves.
 */
#include "gui/event_grid.h"

#include "core/store/event_model.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTableView>
#include <QWheelEvent>
#include <limits>

namespace qm::gui {

namespace {

// Lets EventGrid reach the view's protected editing state and editor calls.
class View : public QTableView {
public:
    bool editing() const { return state() == EditingState; }
    // commitData writes the editor's content to the model but leaves the editor open.
    void commitOpenEdit()
    {
        if (state() != EditingState)
            return;
        if (QWidget *editor = indexWidget(currentIndex()))
            commitData(editor);
    }
    void finishOpenEdit()
    {
        if (state() != EditingState)
            return;
        if (QWidget *editor = indexWidget(currentIndex())) {
            commitData(editor);
            // NoHint closes the editor without moving to another cell.
            closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }
};

} // namespace

EventGrid::EventGrid(EventTableModel &model, QAbstractItemModel *shown, QWidget *parent)
    : QWidget(parent), model_(model), view_(new View), bar_(new QScrollBar(Qt::Vertical))
{
    view_->setObjectName(QStringLiteral("DBGrid1"));
    bar_->setObjectName(QStringLiteral("DBGrid1Rolagem"));
    view_->setModel(shown);
    // The view's own bar would run over the window only.
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Fixed rows, six pixels taller than the font, let fitWindow count how many whole rows fit.
    view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 6);
    view_->verticalHeader()->hide();
    // The view itself gets keys; its viewport gets resizes and the wheel.
    view_->installEventFilter(this);
    view_->viewport()->installEventFilter(this);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(view_, 1);
    row->addWidget(bar_);

    connect(bar_, &QScrollBar::actionTriggered, this, &EventGrid::barAction);
    connect(bar_, &QScrollBar::valueChanged, this, &EventGrid::barMoved);
    // Every change of the window (a refresh, a purge, a deletion) moves the bar.
    connect(&model_, &QAbstractItemModel::modelReset, this, &EventGrid::syncBar);
    connect(&model_, &QAbstractItemModel::rowsInserted, this, &EventGrid::syncBar);
    connect(&model_, &QAbstractItemModel::rowsRemoved, this, &EventGrid::syncBar);
    connect(&model_, &QAbstractItemModel::dataChanged, this, &EventGrid::syncBar);
    syncBar();
}

// The casts hold because view_ is always created as a View.
void EventGrid::commitOpenEdit() { static_cast<View *>(view_)->commitOpenEdit(); }
void EventGrid::finishOpenEdit() { static_cast<View *>(view_)->finishOpenEdit(); }

// With minId 100 and scale_ 3, id 700 maps to value 200 and idOf(200) back to 700; ids between two
// steps map to the lower one.
int EventGrid::valueOf(qint64 id) const { return int((id - model_.minId()) / scale_); }

qint64 EventGrid::idOf(int value) const { return model_.minId() + qint64(value) * scale_; }

void EventGrid::syncBar()
{
    const qint64 span = std::max<qint64>(model_.lastTopId() - model_.minId(), 0);
    // Keeps the range within an int: a span of 5,000,000,000 gives 1 + 5,000,000,000 /
    // 2,147,483,647 = 3 and a range of 0..1,666,666,666; any span up to the int maximum gives 1.
    scale_ = 1 + span / std::numeric_limits<int>::max();
    // Without the blocker, setValue below would emit valueChanged and barMoved would scroll the
    // model again.
    const QSignalBlocker block(bar_);
    bar_->setRange(0, int(span / scale_));
    bar_->setPageStep(std::max(model_.windowRows(), 1));
    bar_->setSingleStep(1);
    // At the end the bar sits at its maximum, which barMoved reads back as scrollToEnd.
    bar_->setValue(model_.atEnd() ? bar_->maximum() : valueOf(model_.topId()));
}

void EventGrid::fitWindow()
{
    // Only rows shown whole: the view then never scrolls inside the window.
    const int rowHeight = std::max(view_->verticalHeader()->defaultSectionSize(), 1);
    // E.g. a 310-pixel viewport with 20-pixel rows gives 15 rows; a viewport lower than one row
    // still gets 1.
    model_.setWindowRows(std::max(view_->viewport()->height() / rowHeight, 1));
    syncBar();
}

void EventGrid::scrollRows(int rows)
{
    if (rows == 0)
        return;
    // The edit reaches the model before the window's rows are replaced under the editor.
    commitOpenEdit();
    model_.scrollBy(rows);
    syncBar();
}

void EventGrid::barAction(int action)
{
    int rows = 0;
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: rows = 1; break;
    case QAbstractSlider::SliderSingleStepSub: rows = -1; break;
    case QAbstractSlider::SliderPageStepAdd: rows = model_.windowRows(); break;
    case QAbstractSlider::SliderPageStepSub: rows = -model_.windowRows(); break;
    default: return; // dragged or jumped: placed by id in barMoved
    }
    // Steps count rows, which the ids may not (deleted rows leave gaps).
    scrollRows(rows);
    // The slider applies its own step after actionTriggered; putting the position back to the
    // value syncBar left cancels it, so the step is not applied a second time as an id move in
    // barMoved.
    bar_->setSliderPosition(bar_->value());
}

void EventGrid::barMoved(int value)
{
    commitOpenEdit();
    // At the maximum, scrollToEnd is used instead of idOf(maximum), which can fall short of the
    // last window when scale_ rounds the span down.
    if (value >= bar_->maximum())
        model_.scrollToEnd();
    else
        model_.scrollTo(idOf(value));
}

bool EventGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == view_->viewport() && event->type() == QEvent::Resize) {
        fitWindow();
        // false lets the view handle the resize as well.
        return false;
    }
    if (watched == view_->viewport() && event->type() == QEvent::Wheel) {
        auto *w = static_cast<QWheelEvent *>(event);
        if (w->modifiers() & Qt::ShiftModifier)
            return false; // sideways
        wheelRest_ += w->angleDelta().y();
        // Deltas add up to whole notches of 120: three touchpad deltas of 40 make one notch, and
        // -130 makes -1 with -10 kept. A positive notch scrolls the window up by wheelScrollLines
        // rows.
        const int notches = wheelRest_ / 120;
        wheelRest_ -= notches * 120;
        scrollRows(-notches * QApplication::wheelScrollLines());
        // The wheel is always taken, so the view never scrolls inside the window.
        return true;
    }
    if (watched == view_ && event->type() == QEvent::KeyPress
        && !static_cast<View *>(view_)->editing()) {
        auto *k = static_cast<QKeyEvent *>(event);
        const int row = view_->currentIndex().row();
        const int last = model_.rowCount() - 1;
        const bool ctrl = k->modifiers() & Qt::ControlModifier;
        switch (k->key()) {
        case Qt::Key_Down:
            // On the window's last row, Down moves the window one row and keeps the current index,
            // so the cursor lands on the next event; on other rows the view moves the cursor
            // itself.
            if (row == last && !model_.atEnd()) {
                scrollRows(1);
                return true;
            }
            break;
        case Qt::Key_Up:
            if (row == 0 && !model_.atStart()) {
                scrollRows(-1);
                return true;
            }
            break;
        case Qt::Key_PageDown:
            // On the last window PageDown falls through to the view, which moves within the rows
            // shown.
            if (!model_.atEnd()) {
                scrollRows(model_.windowRows());
                return true;
            }
            break;
        case Qt::Key_PageUp:
            if (!model_.atStart()) {
                scrollRows(-model_.windowRows());
                return true;
            }
            break;
        case Qt::Key_Home:
        case Qt::Key_End:
            // The view then moves to the first or last row of the window.
            if (ctrl) {
                commitOpenEdit();
                k->key() == Qt::Key_Home ? model_.scrollTo(model_.minId()) : model_.scrollToEnd();
                syncBar();
            }
            break;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace qm::gui
