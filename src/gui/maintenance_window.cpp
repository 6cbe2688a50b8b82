/*
 * Shows two grids: a unit grid (DBGMain) and a grid of the chosen unit's maintenance items
 * (DBGManute), where the Manutencao, Periodo and TempoIni cells can be edited. Each action goes
 * through runThenShow. It takes the chosen unit and the current item's id on the GUI thread, does
 * its work on the station, can read the tables again, and then refills both grids through show().
 * Edited item rows are kept in edited_ and written back when the cursor leaves a row, or before
 * another unit, the window or a read replaces them. show() clears edited_, so callers save before
 * they read again. Outside finishes cause a new read only while nothing is being edited.
 */
#include "gui/maintenance_window.h"
#include "gui/tab_widgets.h"

#include "core/common/regional.h"
#include "core/maintenance/maintenance_plans.h"
#include "core/station.h"
#include "gui/station_host.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLocale>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace qm::gui {

namespace {

// Column order of the item grid; it matches the header labels set in the constructor and the cell
// order in show().
enum ItemColumn { ColId, ColEndereco, ColManutencao, ColPeriodo, ColTempoIni, ColTempoRes };

QString number(std::optional<double> v)
{
    // A null value gives an empty cell, and an empty cell is read back as null by parseFigure.
    QLocale l; // regional separator, no thousands separator: 1000,5
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return v ? l.toString(*v, 'f', QLocale::FloatingPointShortest) : QString();
}

// A figure of hours typed in the grid: a comma or a point as the decimal
// separator, never a group separator; empty is null.
std::optional<std::optional<double>> parseFigure(const QString &text)
{
    // The result has two levels: the outer nullopt means the text is not a figure, and an empty
    // inner optional means the cell is blank. For example, "" gives a blank (null) figure, while
    // text that parseHours rejects gives nullopt.
    if (text.trimmed().isEmpty())
        return std::optional<double>();
    const std::optional<double> v = parseHours(text);
    if (!v)
        return std::nullopt;
    return std::optional<double>(*v);
}

QStandardItem *cell(const QString &text, bool editable = false)
{
    // Cells are read-only unless asked otherwise; show() makes only the three editable item
    // columns editable.
    auto *i = new QStandardItem(text);
    i->setEditable(editable);
    return i;
}

} // namespace

MaintenanceWindow::MaintenanceWindow(StationHost &host)
    : HiddenWindow(QStringLiteral("TFrmManut"), QStringLiteral("FrmManut"), QStringLiteral("FrmManut"), {558, 288}),
      host_(host), main_(new QTableView), items_(new QTableView), unitModel_(new QStandardItemModel(this)),
      itemModel_(new QStandardItemModel(this))
{
    unitModel_->setHorizontalHeaderLabels(
        {QStringLiteral("Endereco"), QStringLiteral("NomeServo"), QStringLiteral("TotOn"), QStringLiteral("TotOff"),
         QStringLiteral("TotLin"), QStringLiteral("PrevOn"), QStringLiteral("PrevOff"), QStringLiteral("PrevLin")});
    itemModel_->setHorizontalHeaderLabels({QStringLiteral("id"), QStringLiteral("Endereco"),
                                           QStringLiteral("Manutencao"), QStringLiteral("Periodo"),
                                           QStringLiteral("TempoIni"), QStringLiteral("TempoRes")});
    main_->setObjectName(QStringLiteral("DBGMain"));
    main_->setModel(unitModel_);
    main_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    main_->setSelectionBehavior(QAbstractItemView::SelectRows);
    main_->setSelectionMode(QAbstractItemView::SingleSelection);
    items_->setObjectName(QStringLiteral("DBGManute"));
    items_->setModel(itemModel_);
    items_->setSelectionMode(QAbstractItemView::SingleSelection);
    for (QTableView *v : {main_, items_}) {
        v->verticalHeader()->setDefaultSectionSize(20);
        v->horizontalHeader()->setStretchLastSection(true);
    }
    // The item grid starts read-only. "Editar" or "Add" turns editing on, and a confirmed save,
    // restart or delete turns it off.
    setEditMode(false);

    auto *delUnit = button("btDeletarServo", QStringLiteral("Deletar Servo"),
                           QStringLiteral("Selecione o Servo a retirar da lista no grid ao lado."));
    auto *edit = button("btManuEdit", QStringLiteral("Editar"));
    auto *add = button("btAddManut", QStringLiteral("Add"));
    auto *save = button("btSalvaManu", QStringLiteral("Salvar"));
    auto *restart = button("btGravar", QStringLiteral("Reiniciar"));
    auto *del = button("btDelManut", QStringLiteral("Deletar"));
    auto *group = new QGroupBox(QStringLiteral("Manutencao"));
    auto *gl = new QVBoxLayout(group);
    gl->addWidget(add);
    gl->addWidget(save);
    auto *side = new QVBoxLayout;
    side->addWidget(delUnit);
    side->addWidget(edit);
    side->addWidget(group);
    side->addWidget(restart);
    side->addWidget(del);
    side->addStretch(1);
    auto *grids = new QVBoxLayout;
    grids->addWidget(main_, 2);
    grids->addWidget(items_, 3);
    auto *top = new QHBoxLayout(this);
    top->addLayout(grids, 1);
    top->addLayout(side);

    connect(delUnit, &QPushButton::clicked, this, &MaintenanceWindow::btDeletarServoClick);
    connect(edit, &QPushButton::clicked, this, &MaintenanceWindow::btManuEditClick);
    connect(add, &QPushButton::clicked, this, &MaintenanceWindow::btAddManutClick);
    connect(save, &QPushButton::clicked, this, &MaintenanceWindow::btSalvaManuClick);
    connect(restart, &QPushButton::clicked, this, &MaintenanceWindow::btGravarClick);
    connect(del, &QPushButton::clicked, this, &MaintenanceWindow::btDelManutClick);
    connect(&host_, &StationHost::finished, this, &MaintenanceWindow::operationEnded);
    // filling_ is true while show() refills the grid, which keeps its setCurrentIndex from
    // starting another read.
    connect(main_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex &now) {
        if (!filling_ && now.isValid())
            unitClicked(now.row());
    });
    connect(items_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &now, const QModelIndex &before) {
                // A row is saved only when the cursor really moves off it, and not during a
                // refill.
                if (!filling_ && before.isValid() && before.row() != now.row())
                    itemRowLeft(before.row());
            });
    connect(itemModel_, &QStandardItemModel::itemChanged, this, [this](QStandardItem *changed) {
        if (filling_)
            return;
        const int row = changed->row();
        // An invalid figure must not reach itemAt or the database. The old text is put back with
        // filling_ set, so that change does not run this handler again or mark the row.
        if (changed->column() == ColPeriodo || changed->column() == ColTempoIni) {
            // What does not read as a number goes back to what the cell held.
            if (!parseFigure(changed->text()) && row < rows_.size()) {
                const MaintenanceItem &was = rows_[row];
                filling_ = true;
                changed->setText(number(changed->column() == ColPeriodo ? was.Periodo : was.TempoIni));
                filling_ = false;
                return;
            }
        }
        // Any other change, including the Manutencao text, marks the row to be written by the next
        // save.
        edited_.insert(row);
    });
}

void MaintenanceWindow::FormCreate()
{
    // Only reads the tables; the unit already shown is kept if it still exists.
    runThenShow([](Station &, Tables &) { return true; });
}

void MaintenanceWindow::openOn(std::optional<int> unit)
{
    // Pending edits go out first, because the read that follows clears edited_. A nullopt unit
    // makes read() pick the first unit.
    saveEdited();
    runThenShow([unit](Station &, Tables &t) {
        t.unit = unit;
        return true;
    });
    // The window is shown at once, and the grids fill when the read's result arrives.
    HiddenWindow::show();
    raise();
    activateWindow();
}

void MaintenanceWindow::closeWindow()
{
    saveEdited();
    hide();
}

void MaintenanceWindow::closeEvent(QCloseEvent *event)
{
    saveEdited();
    HiddenWindow::closeEvent(event);
    emit closedByOperator();
}

// start is taken here because unit_ and rows_ belong to the GUI thread; the station gets only this
// copy. When work returns false the grids are left as they are, and done still receives
// t.confirmed.
void MaintenanceWindow::runThenShow(std::function<bool(Station &, Tables &)> work, std::function<void(bool)> done)
{
    Tables start;
    start.unit = unit_;
    if (const QModelIndex i = items_->currentIndex(); i.isValid() && i.row() < rows_.size())
        start.currentItem = rows_[i.row()].id;
    host_.run(this, [this, work = std::move(work), done = std::move(done), start](Station &s) -> StationHost::GuiStep {
        Tables t = start;
        const bool reread = work(s, t);
        if (reread)
            read(s, t);
        return [this, t, reread, done] {
            // Tells operationEnded that the host's next finish belongs to this run.
            ownRunEnded_ = true;
            if (reread)
                show(t);
            if (done)
                done(t.confirmed);
        };
    });
}

void MaintenanceWindow::read(Station &s, Tables &t)
{
    t.ok = loadUnits(s, t.units);
    bool found = false;
    for (const MaintenanceUnit &u : std::as_const(t.units))
        found = found || (t.unit && u.Endereco == *t.unit);
    // A unit that is gone falls back to the first unit. For example, if unit 5 is chosen but the
    // units are now {3, 7}, unit 3 is shown. If there are no units, none is chosen and no items
    // are loaded.
    if (!found)
        t.unit = t.units.isEmpty() ? std::nullopt : std::optional<int>(t.units.first().Endereco);
    if (t.ok && t.unit)
        t.ok = loadItems(s, *t.unit, t.items);
    // After a failure the grids become empty rather than partly filled.
    if (!t.ok) {
        t.units.clear();
        t.items.clear();
        t.unit.reset();
        s.op.message(kE052Maintenance);
    }
}

void MaintenanceWindow::show(const Tables &t)
{
    filling_ = true;
    unit_ = t.unit;
    unitModel_->removeRows(0, unitModel_->rowCount());
    int unitRow = -1;
    for (const MaintenanceUnit &u : t.units) {
        if (t.unit && u.Endereco == *t.unit)
            unitRow = unitModel_->rowCount();
        unitModel_->appendRow({cell(QString::number(u.Endereco)), cell(u.NomeServo), cell(number(u.TotOn)),
                               cell(number(u.TotOff)), cell(number(u.TotLin)), cell(number(u.PrevOn)),
                               cell(number(u.PrevOff)), cell(number(u.PrevLin))});
    }
    if (unitRow >= 0)
        main_->setCurrentIndex(unitModel_->index(unitRow, 0));
    // rows_ is replaced before the loop because DBGManuteDrawColumnCell reads it for each row's
    // colour. Any unsaved edits are dropped here.
    rows_ = t.items;
    edited_.clear();
    itemModel_->removeRows(0, itemModel_->rowCount());
    // The current item is found by id and defaults to the first row. This lets a new or restarted
    // item stay under the cursor after a read.
    int itemRow = rows_.isEmpty() ? -1 : 0;
    for (int r = 0; r < rows_.size(); ++r) {
        const MaintenanceItem &i = rows_[r];
        if (t.currentItem && i.id == *t.currentItem)
            itemRow = r;
        QList<QStandardItem *> row{
            cell(QString::number(i.id)),    cell(i.Endereco ? QString::number(*i.Endereco) : QString()),
            cell(i.Manutencao, true),       cell(number(i.Periodo), true),
            cell(number(i.TempoIni), true), cell(number(i.TempoRes))};
        itemModel_->appendRow(row);
        if (const QColor pen = DBGManuteDrawColumnCell(r, ColManutencao); pen.isValid())
            row[ColManutencao]->setForeground(pen);
    }
    if (itemRow >= 0)
        items_->setCurrentIndex(itemModel_->index(itemRow, ColManutencao));
    filling_ = false;
    emit shown();
}

QColor MaintenanceWindow::DBGManuteDrawColumnCell(int row, int column) const
{
    // An invalid colour means the default pen; show() checks isValid before applying it.
    if (column != ColManutencao || row < 0 || row >= rows_.size())
        return {};
    switch (itemState(rows_[row])) {
    case ItemState::Due:
        return kDueRed;
    case ItemState::DueSoon:
        return kDueSoonAmber;
    case ItemState::Normal:
        break;
    }
    return {};
}

void MaintenanceWindow::setEditMode(bool on)
{
    editMode_ = on;
    // Even with every trigger on, only the cells built as editable open an editor.
    items_->setEditTriggers(on ? QAbstractItemView::AllEditTriggers : QAbstractItemView::NoEditTriggers);
}

std::optional<MaintenanceItem> MaintenanceWindow::itemAt(int row) const
{
    if (row < 0 || row >= rows_.size())
        return std::nullopt;
    // The stored row is merged with the grid's text. Periodo and TempoIni are taken only when they
    // parse (a blank gives null); otherwise the stored value stays. id, Endereco and TempoRes
    // always come from rows_.
    MaintenanceItem item = rows_[row];
    item.Manutencao = itemModel_->item(row, ColManutencao)->text();
    if (const auto p = parseFigure(itemModel_->item(row, ColPeriodo)->text()))
        item.Periodo = *p;
    if (const auto p = parseFigure(itemModel_->item(row, ColTempoIni)->text()))
        item.TempoIni = *p;
    return item;
}

QVector<MaintenanceItem> MaintenanceWindow::editedItems(std::optional<qint64> except) const
{
    QVector<MaintenanceItem> items;
    // except leaves out the item whose id is given, so restart and delete can treat the current
    // item apart from the other edits.
    for (int row : edited_)
        if (const auto item = itemAt(row); item && item->id != except)
            items << *item;
    return items;
}

void MaintenanceWindow::operationEnded()
{
    // The window's own run posts its result before the host's finish: both
    // arrive in that order, with no other operation's finish between them.
    if (ownRunEnded_) {
        ownRunEnded_ = false;
        return;
    }
    // A read would discard typed values, so none starts while edits are pending or an editor is
    // open.
    if (!isVisible() || !edited_.isEmpty() || editorOpen())
        return;
    runThenShow([](Station &, Tables &) { return true; });
}

bool MaintenanceWindow::editorOpen() const
{
    const QWidget *editor = QApplication::focusWidget();
    // The view itself having the focus does not count; only a child of the view, its open editor,
    // does.
    return editor && editor != items_ && items_->isAncestorOf(editor);
}

void MaintenanceWindow::commitEditor()
{
    QWidget *editor = QApplication::focusWidget();
    // An editor open in the grid has the focus; the view ignores a widget that is not one of its editors.
    if (!editor || editor == items_ || !items_->isAncestorOf(editor))
        return;
    // commitData and closeEditor are protected slots of the view, so they are called through the
    // meta-object. Committing puts the editor's text in the model, where itemChanged marks the row
    // before edited_ is read.
    QMetaObject::invokeMethod(items_, "commitData", Q_ARG(QWidget *, editor));
    QMetaObject::invokeMethod(items_, "closeEditor", Q_ARG(QWidget *, editor),
                              Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
}

void MaintenanceWindow::saveEdited()
{
    commitEditor();
    const QVector<MaintenanceItem> items = editedItems();
    // edited_ is emptied before the write. The rows are not marked again if the write fails,
    // because the read after the failure replaces them.
    edited_.clear();
    if (items.isEmpty())
        return;
    // The grid already shows what is written; it is read again only after a failure.
    runThenShow([items](Station &s, Tables &) { return !qm::saveItems(s, items); });
}

void MaintenanceWindow::unitClicked(int row)
{
    // The address is read before saving, since the save's run may refill the grid later.
    const int address = unitModel_->item(row, 0)->text().toInt();
    saveEdited();
    runThenShow([address](Station &, Tables &t) {
        t.unit = address;
        // A new unit opens on its first item.
        t.currentItem.reset();
        return true;
    });
}

void MaintenanceWindow::itemRowLeft(int previousRow)
{
    if (!edited_.contains(previousRow))
        return;
    const auto item = itemAt(previousRow);
    // The row stops counting as edited even if it cannot be read. A successful save leaves the
    // grid as it is.
    edited_.remove(previousRow);
    if (!item)
        return;
    runThenShow([item = *item](Station &s, Tables &) { return !qm::saveItem(s, item); });
}

void MaintenanceWindow::btManuEditClick()
{
    runThenShow(
        [](Station &s, Tables &t) {
            // The question runs on the station; edit mode is turned on only on the GUI thread,
            // through done.
            t.confirmed = confirm(s.op, kAskEdit);
            return false;
        },
        [this](bool yes) {
            if (yes)
                setEditMode(true);
        });
}

void MaintenanceWindow::btAddManutClick()
{
    setEditMode(true);
    saveEdited();
    // Without a chosen unit, nothing is added, but editing stays on.
    if (!unit_)
        return;
    const int address = *unit_;
    runThenShow([address](Station &s, Tables &t) {
        // The returned value becomes the current item, so show() places the cursor on the new row.
        t.currentItem = qm::btAddManutClick(s, address);
        return true;
    });
}

void MaintenanceWindow::btSalvaManuClick()
{
    commitEditor();
    const QVector<MaintenanceItem> items = editedItems();
    // The items are taken before the question. If it is declined, nothing is read and the rows
    // stay in edited_.
    runThenShow(
        [items](Station &s, Tables &t) {
            if (!confirm(s.op, kAskSave))
                return false;
            t.confirmed = true;
            qm::saveItems(s, items);
            return true;
        },
        [this](bool yes) {
            if (yes)
                setEditMode(false);
        });
}

void MaintenanceWindow::btGravarClick()
{
    commitEditor();
    const auto current = itemAt(items_->currentIndex().row());
    const QVector<MaintenanceItem> others = editedItems(current ? std::optional<qint64>(current->id) : std::nullopt);
    const std::optional<int> unit = unit_;
    runThenShow(
        [current, others, unit](Station &s, Tables &t) {
            if (!confirm(s.op, kAskRestart))
                return false;
            t.confirmed = true;
            // The other edits are written first; if that fails, the restart is skipped and the
            // tables are read again.
            if (!qm::saveItems(s, others))
                return true;
            if (current && unit)
                restartItem(s, *unit, *current);
            return true;
        },
        [this](bool yes) {
            if (yes)
                setEditMode(false);
        });
}

void MaintenanceWindow::btDelManutClick()
{
    commitEditor();
    const auto current = itemAt(items_->currentIndex().row());
    const QVector<MaintenanceItem> others = editedItems(current ? std::optional<qint64>(current->id) : std::nullopt);
    runThenShow([current, others](Station &s, Tables &t) {
        if (!confirm(s.op, kAskDelete))
            return false;
        t.confirmed = true;
        if (!qm::saveItems(s, others))
            return true;
        if (current)
            deleteItem(s, current->id);
        // After a delete the cursor goes to the first item.
        t.currentItem.reset();
        return true;
    });
}

void MaintenanceWindow::btDeletarServoClick()
{
    const std::optional<int> unit = unit_;
    // The cursor goes to the next unit, or to the one before at the end.
    std::optional<int> next;
    for (int r = 0; r < unitModel_->rowCount(); ++r) {
        if (unit && unitModel_->item(r, 0)->text().toInt() == *unit) {
            // The neighbour is chosen from the grid before the run. For example, with units 3, 5
            // and 7, deleting 5 moves to 7 and deleting 7 moves to 5. A unit that is alone has no
            // neighbour (n is -1).
            const int n = r + 1 < unitModel_->rowCount() ? r + 1 : r - 1;
            if (n >= 0)
                next = unitModel_->item(n, 0)->text().toInt();
        }
    }
    runThenShow([unit, next](Station &s, Tables &t) {
        if (!confirm(s.op, kAskDeleteUnit))
            return false;
        t.confirmed = true;
        // If the delete fails, t.unit keeps the unit taken at the start, so the cursor stays on
        // it.
        if (unit && deleteUnit(s, *unit))
            t.unit = next;
        t.currentItem.reset();
        return true;
    });
}

} // namespace qm::gui
