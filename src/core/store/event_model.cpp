/*
 * Shows one line's hour-meter events from tbHorimetro as a Qt table model that holds only a window
 * of rows at a time, and picks cell colours for them. open reads the table's columns once, leaving
 * out Linha, and builds a quoted select list. readBounds fetches the line's smallest and largest
 * id and the id that starts the last full window; load fills the window from a given top id, and
 * show swaps it in with the fewest row signals. Scrolling, refresh and resizing all go through
 * readBounds and load, while edits and deletions write straight to the database and then read back
 * what it holds.
 */
#include "core/store/event_model.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>

namespace qm {

namespace {

// Case-insensitive search for a column name; returns -1 when absent, which isSet treats as unset.
int columnIndex(const QStringList &columns, const char *name)
{
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// True only for an existing column holding a non-NULL value, so a missing column or an index of -1
// reads as empty.
bool isSet(const QVariantList &row, int column)
{
    return column >= 0 && column < row.size() && !row[column].isNull();
}

// Each in a query of its own: SQLite takes MIN or MAX of the key from one end
// of the b-tree only when it is the query's single aggregate; both in one
// SELECT would read the whole table.
// The index on (Linha, id) serves both.
const QString kBoundsSql = QStringLiteral("SELECT COALESCE((SELECT MIN(id) FROM tbHorimetro WHERE Linha = ?), 0), "
                                          "COALESCE((SELECT MAX(id) FROM tbHorimetro WHERE Linha = ?), 0)");

// On success, q is left on the result row with the lowest id in value 0 and the highest in value
// 1; both are 0 when the line has no rows.
bool readBoundsOf(QSqlQuery &q, const QString &line)
{
    q.prepare(kBoundsSql);
    q.addBindValue(line);
    q.addBindValue(line);
    return q.exec() && q.next();
}

// Quotes an identifier for SQL by doubling embedded double quotes: a"b becomes "a""b".
QString quoted(const QString &name)
{
    QString n = name;
    n.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

} // namespace

// The rules apply in order and later ones win: red text for the two stop columns; light green for
// a row with only HLinOn set; orange for any row with HLinOff set; the button face again for a
// filled HLinOn or HLinOff cell; and sky blue or yellow for an Endereco cell whose number is 3 or
// 4.
CellColours eventCellColours(const QStringList &columns, const QVariantList &row, int column)
{
    CellColours c;
    const QString name = column >= 0 && column < columns.size() ? columns[column] : QString();
    auto is = [&](const char *n) { return name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0; };
    const int hon = columnIndex(columns, "Hon"), hoff = columnIndex(columns, "Hoff");
    const int linOn = columnIndex(columns, "HLinOn"), linOff = columnIndex(columns, "HLinOff");
    auto setBackground = [&](unsigned rgb) {
        c.background = rgb;
        c.buttonFace = false;
    };

    if (is("HParStop") || is("HTotStop"))
        c.text = kRowRed;
    if (isSet(row, linOn) && !isSet(row, hon) && !isSet(row, hoff) && !isSet(row, linOff))
        setBackground(kRowLightGreen);
    if (isSet(row, linOff))
        setBackground(kRowOrange);
    if ((is("HLinOn") && isSet(row, linOn)) || (is("HLinOff") && isSet(row, linOff))) {
        c.background.reset();
        c.buttonFace = true;
    }
    if (is("Endereco") && column < row.size()) {
        // Compared as a number: the address is stored as text.
        bool ok = false;
        // Text such as " 3 " or "3.0" parses to 3 and matches.
        const double v = row[column].toString().trimmed().toDouble(&ok);
        if (ok && v == 3)
            setBackground(kRowSkyBlue);
        if (ok && v == 4)
            setBackground(kRowYellow);
    }
    return c;
}

EventTableModel::EventTableModel(QObject *parent) : QAbstractTableModel(parent) {}

// Closing first resets the model and drops any earlier file. No rows are loaded here; the window
// fills on a later refresh, scroll or load.
bool EventTableModel::open(const QString &path)
{
    close();
    path_ = path;
    if (!db_.open(path)) {
        error_ = db_.lastError();
        return false;
    }
    // The columns as the file has them, in table order.
    QSqlQuery q(db_.connection());
    // LIMIT 0 returns the column record without reading any rows.
    if (!q.exec(QStringLiteral("SELECT * FROM tbHorimetro LIMIT 0"))) {
        error_ = q.lastError().text();
        db_.close();
        return false;
    }
    const QSqlRecord rec = q.record();
    // The line is the window's choice, not a column of its rows.
    QStringList columns;
    for (int i = 0; i < rec.count(); ++i)
        if (rec.fieldName(i).compare(QLatin1String("Linha"), Qt::CaseInsensitive) != 0)
            columns << rec.fieldName(i);
    // The id column is required: every window query orders and bounds rows by it, and selectRows
    // takes each row's key from it.
    const int id = columnIndex(columns, "id");
    if (id < 0) {
        error_ = QStringLiteral("tbHorimetro sem a coluna id");
        db_.close();
        return false;
    }
    // Every name is quoted, so a column whose name is a keyword or holds unusual characters can
    // still be selected.
    QStringList select;
    for (const QString &c : columns)
        select << quoted(c);
    beginResetModel();
    columns_ = columns;
    idColumn_ = id;
    selectList_ = select.join(QStringLiteral(", "));
    endResetModel();
    return true;
}

void EventTableModel::close()
{
    beginResetModel();
    db_.close();
    columns_.clear();
    idColumn_ = -1;
    // Zero bounds mark the empty state, in which load shows no rows.
    minId_ = maxId_ = lastTopId_ = 0;
    ids_.clear();
    rows_.clear();
    endResetModel();
}

// lastTopId_ is the id that starts a window ending at the newest row: with 20 window rows, it is
// the 20th id counting down from maxId_. A line with fewer rows than the window finds none and
// takes minId_.
bool EventTableModel::readBounds()
{
    QSqlQuery q(db_.connection());
    if (!readBoundsOf(q, db_.line())) {
        error_ = q.lastError().text();
        return false;
    }
    minId_ = q.value(0).toLongLong();
    maxId_ = q.value(1).toLongLong();
    QSqlQuery last(db_.connection());
    last.prepare(
        QStringLiteral("SELECT id FROM tbHorimetro WHERE Linha = ? AND id <= ? ORDER BY id DESC LIMIT 1 OFFSET ?"));
    last.addBindValue(db_.line());
    last.addBindValue(maxId_);
    last.addBindValue(std::max(windowRows_ - 1, 0));
    if (!last.exec()) {
        error_ = last.lastError().text();
        return false;
    }
    lastTopId_ = last.next() ? last.value(0).toLongLong() : minId_;
    return true;
}

bool EventTableModel::refresh()
{
    if (!db_.isOpen())
        return false;
    // Whether the window was at the end is decided before the bounds change, so a window showing
    // the newest rows follows rows added since, while any other window keeps its top.
    const bool followEnd = !ids_.isEmpty() && atEnd();
    const qint64 top = topId();
    if (!readBounds())
        return false;
    return load(followEnd ? maxId_ : top);
}

// Only the two bounds are compared, so a row changed between them, with the lowest and highest ids
// kept, reads as unchanged.
bool EventTableModel::changed() const
{
    if (!db_.isOpen())
        return false;
    QSqlQuery q(db_.connection());
    return readBoundsOf(q, db_.line())
           && (q.value(0).toLongLong() != minId_ || q.value(1).toLongLong() != maxId_);
}

// Clamped to at least one row. A new size moves lastTopId_, so the bounds are read again and the
// window reloaded, keeping the end in view if it was shown.
void EventTableModel::setWindowRows(int rows)
{
    rows = std::max(rows, 1);
    if (rows == windowRows_)
        return;
    windowRows_ = rows;
    // Nothing to reload before open or while the line has no rows.
    if (!db_.isOpen() || maxId_ == 0)
        return;
    const bool followEnd = atEnd();
    if (readBounds())
        load(followEnd ? maxId_ : topId());
}

// where is appended after the line filter, and binds follow the line's bind in order. ids and rows
// are replaced only after the query has run.
bool EventTableModel::selectRows(const QString &where, const QVariantList &binds, QVector<qint64> &ids,
                                 QVector<QVariantList> &rows)
{
    QSqlQuery q(db_.connection());
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT %1 FROM tbHorimetro WHERE Linha = ? AND %2").arg(selectList_, where))) {
        error_ = q.lastError().text();
        return false;
    }
    q.addBindValue(db_.line());
    for (const QVariant &b : binds)
        q.addBindValue(b);
    if (!q.exec()) {
        error_ = q.lastError().text();
        return false;
    }
    ids.clear();
    rows.clear();
    const int cols = int(columns_.size());
    while (q.next()) {
        QVariantList r;
        r.reserve(cols);
        // A NULL is an empty cell on both databases (a server's NULL number
        // would otherwise show as 0).
        for (int i = 0; i < cols; ++i)
            r << (q.isNull(i) ? QVariant() : q.value(i));
        ids << r[idColumn_].toLongLong();
        rows << r;
    }
    return true;
}

// Reads up to windowRows_ rows starting at id top; a line with no rows (maxId_ of 0) shows an
// empty window.
bool EventTableModel::load(qint64 top)
{
    if (!db_.isOpen())
        return false;
    QVector<qint64> ids;
    QVector<QVariantList> rows;
    ++windowsRead_;
    if (maxId_ > 0) {
        if (!selectRows(QStringLiteral("id >= ? AND id <= ? ORDER BY id LIMIT ?"), {top, maxId_, windowRows_}, ids,
                        rows))
            return false;
        // Too few rows left below `top`: the window holds the newest ones.
        if (ids.size() < windowRows_ && (ids.isEmpty() || ids.front() > minId_)) {
            // Example with 20 window rows: a top near the end that yields 5 rows, the first above
            // minId_, is replaced by the newest 20 ids, read descending and reversed into
            // ascending order. When the whole line has fewer rows than the window and top is at
            // minId_, the short result stands.
            if (!selectRows(QStringLiteral("id <= ? ORDER BY id DESC LIMIT ?"), {maxId_, windowRows_}, ids, rows))
                return false;
            std::reverse(ids.begin(), ids.end());
            std::reverse(rows.begin(), rows.end());
        }
    }
    show(std::move(ids), std::move(rows));
    return true;
}

// Shrinking removes the surplus rows before the swap, and growing inserts around it, so the row
// count the view sees matches the data at each signal. The rows both windows share are then
// reported as changed.
void EventTableModel::show(QVector<qint64> ids, QVector<QVariantList> rows)
{
    // The rows on screen change in place, so the view keeps its current cell
    // at the same place on screen; only a change of count inserts or removes.
    const int before = int(ids_.size()), after = int(ids.size());
    if (after < before) {
        beginRemoveRows({}, after, before - 1);
        ids_.resize(after);
        rows_.resize(after);
        endRemoveRows();
    }
    if (after > before)
        beginInsertRows({}, before, after - 1);
    ids_ = std::move(ids);
    rows_ = std::move(rows);
    if (after > before)
        endInsertRows();
    const int common = std::min(before, after);
    if (common > 0)
        emit dataChanged(index(0, 0), index(common - 1, columnCount() - 1));
}

// The id is clamped into the line's range; an id with no row lands on the next row above it,
// because load reads from id >= top.
bool EventTableModel::scrollTo(qint64 id)
{
    if (!db_.isOpen())
        return false;
    return load(std::clamp(id, minId_, std::max(minId_, maxId_)));
}

bool EventTableModel::scrollBy(int rows)
{
    // Having nothing to scroll counts as success.
    if (!db_.isOpen() || ids_.isEmpty() || rows == 0)
        return true;
    // A forward step inside the window uses the id already shown at that row, with no query.
    if (rows > 0 && rows < ids_.size())
        return load(ids_[rows]);
    QSqlQuery q(db_.connection());
    if (rows > 0)
        q.prepare(QStringLiteral("SELECT id FROM tbHorimetro WHERE Linha = ? AND id >= ? AND id <= ? ORDER BY id "
                                 "LIMIT 1 OFFSET ?"));
    else
        q.prepare(QStringLiteral("SELECT id FROM tbHorimetro WHERE Linha = ? AND id < ? AND id >= ? ORDER BY id "
                                 "DESC LIMIT 1 OFFSET ?"));
    q.addBindValue(db_.line());
    q.addBindValue(ids_.front());
    q.addBindValue(rows > 0 ? maxId_ : minId_);
    // Going forward, OFFSET rows from the top itself gives the row that many places after it.
    // Going back, the rows before the top are read in descending order with OFFSET -rows - 1: a
    // step of -1 gives offset 0, the row just above the top.
    q.addBindValue(rows > 0 ? rows : -rows - 1);
    if (!q.exec()) {
        error_ = q.lastError().text();
        return false;
    }
    // Beyond either end: the end.
    return load(q.next() ? q.value(0).toLongLong() : rows > 0 ? maxId_ : minId_);
}

// An out-of-range row gives an empty list, which data turns into an empty cell.
QVariantList EventTableModel::rowValues(int row) const
{
    return row >= 0 && row < rows_.size() ? rows_[row] : QVariantList();
}

int EventTableModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(ids_.size()); }

int EventTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant EventTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const QVariantList r = rowValues(index.row());
    return index.column() < r.size() ? r[index.column()] : QVariant();
}

QVariant EventTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < columns_.size() ? QVariant(sqlDialect::columnName(columns_[section]))
                                                         : QVariant();
    // The vertical header shows each row's id.
    return rowId(section);
}

Qt::ItemFlags EventTableModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // The key is SQLite's; every other cell is the operator's to edit.
    if (index.isValid() && index.column() != idColumn_)
        f |= Qt::ItemIsEditable;
    return f;
}

bool EventTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Edits to the id column, edits on a closed database and roles other than EditRole are
    // refused.
    if (role != Qt::EditRole || !index.isValid() || index.column() == idColumn_ || !db_.isOpen())
        return false;
    const qint64 id = rowId(index.row());
    if (id == 0)
        return false;
    // An emptied cell is no value at all, as the rows the collection writes have it.
    QVariant v = value;
    if (v.typeId() == QMetaType::QString && v.toString().isEmpty())
        v = QVariant();
    QSqlQuery q(db_.connection());
    if (!q.prepare(QStringLiteral("UPDATE tbHorimetro SET %1 = ? WHERE id = ?").arg(quoted(columns_[index.column()])))) {
        error_ = q.lastError().text();
        return false;
    }
    q.addBindValue(v);
    q.addBindValue(id);
    if (!q.exec()) {
        error_ = q.lastError().text();
        return false;
    }
    // The window shows what the file now holds (SQLite's affinity applied).
    QSqlQuery back(db_.connection());
    // The value is read back so the cell shows what the database stored, falling back to the
    // written value when the read fails.
    back.prepare(QStringLiteral("SELECT %1 FROM tbHorimetro WHERE id = ?").arg(quoted(columns_[index.column()])));
    back.addBindValue(id);
    rows_[index.row()][index.column()] = back.exec() && back.next() ? back.value(0) : v;
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
    return true;
}

// The rows' ids are deleted in one transaction, so either all go or none do; the model changes
// only after the commit.
bool EventTableModel::removeRows(int row, int count, const QModelIndex &parent)
{
    if (parent.isValid() || row < 0 || count <= 0 || row + count > ids_.size() || !db_.isOpen())
        return false;
    const QVector<qint64> ids = ids_.mid(row, count);
    QSqlDatabase &c = db_.connection();
    if (!c.transaction()) {
        error_ = c.lastError().text();
        return false;
    }
    QSqlQuery q(c);
    q.prepare(QStringLiteral("DELETE FROM tbHorimetro WHERE id = ?"));
    for (qint64 id : ids) {
        // One prepared statement is rebound for each id.
        q.bindValue(0, id);
        if (!q.exec()) {
            error_ = q.lastError().text();
            c.rollback();
            return false;
        }
    }
    if (!c.commit()) {
        error_ = c.lastError().text();
        c.rollback();
        return false;
    }
    // The window fills again from where it started (or the row after it).
    const qint64 top = topId();
    beginRemoveRows(parent, row, row + count - 1);
    ids_.remove(row, count);
    rows_.remove(row, count);
    endRemoveRows();
    // The bounds shift after a delete, so both are read again before the window refills from the
    // remembered top; when the top id was deleted, load starts at the next surviving row.
    return readBounds() && load(top);
}

} // namespace qm
