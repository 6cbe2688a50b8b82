/*
 * Implements the hidden hour-meter table window: an `EventGrid` over `EventTableModel`, seen
 * through a proxy that adds cell colours. Rows are read lazily. `loaded_` records whether the
 * model was refreshed since the table was opened or the line changed, and a refresh happens only
 * while the window is visible: on show, after a station operation finishes and the model reports a
 * change, after a purge, and after reopening. Each path that switches line, reopens, hides, closes
 * or purges first commits the cell being edited. Station work runs through `StationHost::run`, and
 * its result is applied back on the GUI thread through a returned step or a queued call. The free
 * functions below carry the main window's table commands to the station.
 */
#include "gui/database_window.h"

#include "core/device/hour_meter_ops.h"
#include "core/settings/database_path.h"
#include "core/station.h"
#include "core/collect/event_purge.h"
#include "gui/dialogs.h"
#include "gui/event_grid.h"
#include "gui/main_window.h"
#include "gui/station_host.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QTableView>

namespace qm::gui {

namespace {

// The row colours over the event model.
class ColouredRows : public QIdentityProxyModel {
public:
    // Keeps a reference to the event model for its column names and row values, and sets it as the
    // source so every other role passes through unchanged.
    ColouredRows(EventTableModel &m, QObject *parent) : QIdentityProxyModel(parent), m_(m) { setSourceModel(&m); }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::BackgroundRole && role != Qt::ForegroundRole)
            return QIdentityProxyModel::data(index, role);
        // Colours are worked out per cell from the column names, the row's values and the column.
        // For the background role, the button face colour takes precedence over an explicit
        // background.
        const CellColours c = eventCellColours(m_.columnNames(), m_.rowValues(index.row()), index.column());
        if (role == Qt::ForegroundRole)
            return c.text ? QVariant(QColor(QRgb(*c.text))) : QVariant();
        if (c.buttonFace)
            return QApplication::palette().color(QPalette::Button);
        return c.background ? QVariant(QColor(QRgb(*c.background))) : QVariant();
    }

private:
    EventTableModel &m_;
};

} // namespace

DatabaseWindow::DatabaseWindow(StationHost &host, QWidget *mainWindow)
    : HiddenWindow(QStringLiteral("TFDataBase"), QStringLiteral("FDataBase"),
                   QStringLiteral("Vanteko Q-7305   Tabela Horimetro"), {863, 348}),
      host_(host), main_(mainWindow)
{
    auto *g = new QGridLayout(this);
    // The proxy is parented to this window; `EventGrid` receives both the model and the proxy.
    events_ = new EventGrid(model_, new ColouredRows(model_, this));
    grid_ = events_->view();
    grid_->horizontalHeader()->setSectionsMovable(true);
    grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    grid_->setSelectionBehavior(QAbstractItemView::SelectItems);
    grid_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                           | QAbstractItemView::AnyKeyPressed);
    // The filter catches Ctrl+Delete in `eventFilter`.
    grid_->installEventFilter(this);
    keepColumnsVisible(grid_);
    g->addWidget(events_, 0, 0, 1, 4);

    auto *purge = new QPushButton(QStringLiteral("Apagar Dados"));
    purge->setObjectName(QStringLiteral("Button1"));
    expandir_ = new QCheckBox(QStringLiteral("Aumentar Colunas com mouse"));
    expandir_->setObjectName(QStringLiteral("ckbExpandir"));
    auto *l1 = new QLabel(QStringLiteral("Tabela em : "));
    l1->setObjectName(QStringLiteral("Label1"));
    path_ = new QLabel;
    path_->setObjectName(QStringLiteral("Label2"));
    hint_ =
        new QLabel(QStringLiteral("Aumente a coluna puxando com o mouse\nsobre a divisa a direta do nome da coluna"));
    hint_->setObjectName(QStringLiteral("Label3"));
    hint_->hide();
    g->addWidget(purge, 1, 0);
    g->addWidget(expandir_, 1, 1);
    g->addWidget(hint_, 1, 2);
    auto *pathRow = new QHBoxLayout;
    pathRow->addWidget(l1);
    pathRow->addWidget(path_, 1);
    g->addLayout(pathRow, 2, 0, 1, 4);
    g->setRowStretch(0, 1);
    g->setColumnStretch(3, 1);

    connect(purge, &QPushButton::clicked, this, &DatabaseWindow::Button1Click);
    // `clicked` comes after the box changed; the handler reads the state before.
    connect(expandir_, &QCheckBox::clicked, this, &DatabaseWindow::ckbExpandirMouseDown);
    // After each station operation, rows are re-read only if the table changed.
    connect(&host_, &StationHost::finished, this, &DatabaseWindow::refreshIfChanged);
    connect(&host_, &StationHost::lineShown, this, &DatabaseWindow::showLine);
}

void DatabaseWindow::showLine(const QString &line)
{
    // The same line again does nothing, which avoids a needless reread.
    if (line == model_.line())
        return;
    // The open edit is written before the line changes, so it reaches the row it was made on.
    commitOpenEdit();
    model_.setLine(line);
    // Marked unread so that a hidden window reads the new line on its next show.
    loaded_ = false;
    if (model_.isOpen() && isVisible())
        loaded_ = model_.refresh();
}

void DatabaseWindow::FormCreate()
{
    // The path and line are read on the station side, then applied to the model on the GUI thread.
    // `created` is emitted even when the table could not be opened.
    host_.run(this, [this](Station &s) -> StationHost::GuiStep {
        const QString path = eventDatabasePath(s.config.databasePath, s.dir);
        const QString line = s.line();
        return [this, path, line] {
            model_.setLine(line);
            openTable(path);
            if (!model_.isOpen())
                host_.dialogs().message(kE053);
            emit created();
        };
    });
}

void DatabaseWindow::openTable(const QString &path)
{
    // Reset first, so a failed open leaves the window unread.
    loaded_ = false;
    if (!model_.open(path))
        return;
    // On success the label shows the path; `databasePathChanged` sets the label itself, whether or
    // not the table opens.
    path_->setText(Database::displayPath(path));
    if (isVisible())
        loaded_ = model_.refresh();
}

void DatabaseWindow::databasePathChanged(const QString &path, bool opened)
{
    path_->setText(Database::displayPath(path));
    if (opened)
        openTable(path);
    else
        model_.close();
}

void DatabaseWindow::commitOpenEdit()
{
    events_->commitOpenEdit();
}

void DatabaseWindow::hideEvent(QHideEvent *event)
{
    // The edit is committed before the window is hidden.
    commitOpenEdit();
    HiddenWindow::hideEvent(event);
}

void DatabaseWindow::showEvent(QShowEvent *event)
{
    HiddenWindow::showEvent(event);
    // The first show after an open reads the rows; later shows reread only when the model reports
    // a change.
    if (model_.isOpen() && !loaded_)
        loaded_ = model_.refresh();
    else
        refreshIfChanged();
}

void DatabaseWindow::refreshIfChanged()
{
    if (!model_.isOpen() || !isVisible())
        return;
    // Rows added by a collection or removed by a purge: read again.
    if (loaded_ && !model_.changed())
        return;
    // What is typed reaches its own row before the window moves, and the
    // current cell stays on that row, found by its id.
    const QModelIndex current = grid_->currentIndex();
    // The current row is remembered by its id, with 0 when no cell is current.
    const qint64 id = current.isValid() ? model_.rowId(current.row()) : 0;
    // The edit is finished before the refresh replaces the rows under it.
    events_->finishOpenEdit();
    loaded_ = model_.refresh();
    if (id <= 0)
        return;
    // The remembered row is searched for in order. If it is gone, for example after a purge, the
    // current cell is cleared.
    for (int r = 0; r < model_.rowCount(); ++r) {
        if (model_.rowId(r) == id) {
            grid_->setCurrentIndex(grid_->model()->index(r, current.column()));
            return;
        }
    }
    grid_->setCurrentIndex(QModelIndex());
}

void DatabaseWindow::Button1Click()
{
    commitOpenEdit();
    host_.run(this, [this](Station &s) -> StationHost::GuiStep {
        purgeEventTable(s);
        // `loaded_` becomes true only when the window is visible and the refresh succeeds;
        // otherwise the next show reads the rows.
        return [this] { loaded_ = isVisible() && model_.refresh(); };
    });
}

void DatabaseWindow::ckbExpandirMouseDown()
{
    commitOpenEdit();
    // `clicked` arrives after the toggle, so the state before it is the inverse. For example, a
    // box that was unchecked now reads checked, so `wasChecked` is false and the columns become
    // resizable by the mouse.
    const bool wasChecked = !expandir_->isChecked();
    if (wasChecked) {
        grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
        expandir_->setText(QStringLiteral("Tamanho Colunas com mouse"));
        hint_->hide();
    } else {
        grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
        expandir_->setText(QStringLiteral("Desmarque para Colunas iguais"));
        hint_->show();
    }
    // Reopened: every edit is already in the file.
    if (model_.isOpen())
        openTable(model_.path());
}

void DatabaseWindow::closeEvent(QCloseEvent *event)
{
    commitOpenEdit();
    // Restores the caption of the main window's table button, since a title-bar close bypasses
    // `Button7Click`.
    if (auto *b7 = main_->findChild<QPushButton *>(QStringLiteral("Button7")))
        b7->setText(QStringLiteral("BD Tabela (abrir)"));
    HiddenWindow::closeEvent(event);
}

bool DatabaseWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Ctrl+Delete deletes the current row after the grid's confirmation.
    if (watched == grid_ && event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        // Only Ctrl on its own counts, and only with a current cell.
        if (k->key() == Qt::Key_Delete && k->modifiers() == Qt::ControlModifier && grid_->currentIndex().isValid()) {
            const int row = grid_->currentIndex().row();
            // With Abandon the box defaults to Cancel. If the user confirms and the removal fails,
            // E053 is shown. The key is consumed either way.
            if (host_.dialogs().question(kDeleteEventRowQuestion, Buttons::OkCancel, DefaultButton::Abandon)
                    == Answer::Ok
                && !model_.removeRows(row, 1))
                host_.dialogs().message(kE053);
            return true;
        }
    }
    return HiddenWindow::eventFilter(watched, event);
}

DatabaseWindow *databaseWindow()
{
    // Returns the first top-level `DatabaseWindow` found.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<DatabaseWindow *>(w))
            return d;
    return nullptr;
}

void Button13Click(StationHost &host)
{
    // Commits the open edit before the station changes the path.
    if (DatabaseWindow *w = databaseWindow())
        w->commitOpenEdit();
    host.run([](Station &s) {
        const PathChange change = qm::Button13Click(s);
        // A path that was kept needs no update on the GUI side.
        if (change == PathChange::Kept)
            return;
        const QString path = eventDatabasePath(s.config.databasePath, s.dir);
        // Queued on `qApp` so the window and the main windows are updated on the GUI thread.
        // `Changed` opens the table; any other result leaves it closed.
        QMetaObject::invokeMethod(
            qApp,
            [path, change] {
                if (DatabaseWindow *w = databaseWindow())
                    w->databasePathChanged(path, change == PathChange::Changed);
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (auto *m = qobject_cast<MainWindow *>(w))
                        m->databaseChanged();
            },
            Qt::QueuedConnection);
    });
}

void btDelTabelasClick(StationHost &host)
{
    // The station deletes the tables and is given a callback that resets the hour meters.
    host.run([](Station &s) { qm::btDelTabelasClick(s, [](Station &st) { return qm::btRstHorimClick(st); }); });
}

void Button15Click(StationHost &host)
{
    host.run([](Station &s) { qm::Button15Click(s); });
}

} // namespace qm::gui
