/*
 * Gives the program's secondary windows a common base and creates them. HiddenWindow never ends
 * the program when closed. It also remembers each grid passed to keepColumnsVisible and refits
 * that grid whenever its model changes and each time the window is shown, widening the window
 * until every visible column fits. createOtherWindows builds the five windows, runs FormCreate on
 * four of them and returns all five in creation order.
 */
#include "gui/other_windows.h"

#include "gui/database_window.h"
#include "gui/due_list_window.h"
#include "gui/fault_log_window.h"
#include "gui/maintenance_window.h"
#include "gui/schedule_window.h"

#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <algorithm>

namespace qm::gui {

HiddenWindow::HiddenWindow(const QString &className, const QString &instanceName, const QString &title, QSize client)
    : QWidget(nullptr), className_(className)
{
    setObjectName(instanceName);
    setWindowTitle(title);
    resize(client);
    // They never end the program: only the main window does.
    setAttribute(Qt::WA_QuitOnClose, false);
}

void HiddenWindow::keepColumnsVisible(QTableView *grid)
{
    // grids_ lets showEvent refit this grid on every show; a grid passed twice is fitted twice.
    grids_ << grid;
    // Queued: the view has taken the new rows in when it is measured.
    auto fit = [this, grid] { fitColumns(grid); };
    QAbstractItemModel *m = grid->model();
    connect(m, &QAbstractItemModel::modelReset, this, fit, Qt::QueuedConnection);
    connect(m, &QAbstractItemModel::layoutChanged, this, fit, Qt::QueuedConnection);
    connect(m, &QAbstractItemModel::rowsInserted, this, fit, Qt::QueuedConnection);
    connect(m, &QAbstractItemModel::dataChanged, this, fit, Qt::QueuedConnection);
}

void HiddenWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    for (QTableView *grid : grids_)
        QMetaObject::invokeMethod(this, [this, grid] { fitColumns(grid); }, Qt::QueuedConnection);
}

void HiddenWindow::fitColumns(QTableView *grid)
{
    // A hidden window is not measured; showEvent queues a fit for every grid once the window is
    // visible.
    if (!isVisible())
        return;
    QHeaderView *h = grid->horizontalHeader();
    int widest = 0;
    int sum = 0;
    int shown = 0;
    for (int c = 0; c < h->count(); ++c) {
        if (h->isSectionHidden(c))
            continue;
        // A column needs the larger of its content hint and its header hint. Only Interactive
        // columns narrower than that are widened here; other resize modes are left to the header.
        const int w = std::max(static_cast<QAbstractItemView *>(grid)->sizeHintForColumn(c), h->sectionSizeHint(c));
        if (h->sectionResizeMode(c) == QHeaderView::Interactive && h->sectionSize(c) < w)
            h->resizeSection(c, w);
        widest = std::max(widest, w);
        // An Interactive column counts at its real size when that is already wider than it needs.
        sum += std::max(w, h->sectionResizeMode(c) == QHeaderView::Interactive ? h->sectionSize(c) : 0);
        ++shown;
    }
    // Equal columns (stretched) each need the widest one's room.
    const bool equal = h->count() > 0 && h->sectionResizeMode(0) == QHeaderView::Stretch;
    // Example: three stretched columns whose widest need is 120 take 360 pixels, even if their
    // needs sum to 200.
    const int columns = equal ? widest * shown : sum;
    const int fixed = (grid->verticalHeader()->isVisible() ? grid->verticalHeader()->width() : 0)
                      + 2 * grid->frameWidth() + grid->verticalScrollBar()->sizeHint().width();
    // Example: columns need 600, the fixed parts 40, and the grid is 550 wide; missing is 90, so
    // the window grows by 90, capped at the screen's available width. It never shrinks here.
    const int missing = columns + fixed - grid->width();
    if (missing <= 0)
        return;
    int w = width() + missing;
    if (const QScreen *sc = screen())
        w = std::min(w, sc->availableGeometry().width());
    if (w > width())
        resize(w, height());
}

// FaultLogWindow is created without a FormCreate call; only the first two and the last window
// receive mainWindow.
std::vector<HiddenWindow *> createOtherWindows(StationHost &host, QWidget *mainWindow)
{
    auto *dataBase = new DatabaseWindow(host, mainWindow);
    dataBase->FormCreate();
    auto *colAut = new ScheduleWindow(host, mainWindow);
    colAut->FormCreate();
    auto *manut = new MaintenanceWindow(host);
    manut->FormCreate();
    auto *sinal = new DueListWindow(host);
    sinal->FormCreate();
    return {
        dataBase,
        colAut,
        manut,
        sinal,
        new FaultLogWindow(host, mainWindow),
    };
}

} // namespace qm::gui
