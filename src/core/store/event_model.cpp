#include "core/store/event_model.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <limits>

namespace qm {

namespace {

int columnIndex(const QStringList &columns, const char *name)
{
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool isSet(const QVariantList &row, int column)
{
    return column >= 0 && column < row.size() && !row[column].isNull();
}

QString quoted(const QString &name)
{
    QString n = name;
    n.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

} // namespace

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
        const double v = row[column].toString().trimmed().toDouble(&ok);
        if (ok && v == 3)
            setBackground(kRowSkyBlue);
        if (ok && v == 4)
            setBackground(kRowYellow);
    }
    return c;
}

EventTableModel::EventTableModel(QObject *parent) : QAbstractTableModel(parent) {}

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
    if (!q.exec(QStringLiteral("SELECT * FROM tbHorimetro LIMIT 0"))) {
        error_ = q.lastError().text();
        db_.close();
        return false;
    }
    const QSqlRecord rec = q.record();
    QStringList columns;
    for (int i = 0; i < rec.count(); ++i)
        columns << rec.fieldName(i);
    const int id = columnIndex(columns, "id");
    if (id < 0) {
        error_ = QStringLiteral("tbHorimetro sem a coluna id");
        db_.close();
        return false;
    }
    QStringList select;
    for (const QString &c : columns)
        select << quoted(c);
    beginResetModel();
    columns_ = columns;
    idColumn_ = id;
    selectList_ = select.join(QStringLiteral(", "));
    rows_ = 0;
    maxId_ = 0;
    cache_.clear();
    endResetModel();
    return true;
}

void EventTableModel::close()
{
    beginResetModel();
    db_.close();
    columns_.clear();
    idColumn_ = -1;
    rows_ = 0;
    maxId_ = 0;
    cache_.clear();
    endResetModel();
}

bool EventTableModel::refresh()
{
    if (!db_.isOpen())
        return false;
    QSqlQuery q(db_.connection());
    // One read of both figures, so they agree with each other.
    if (!q.exec(QStringLiteral("SELECT COALESCE(MAX(id), 0), COUNT(*) FROM tbHorimetro")) || !q.next()) {
        error_ = q.lastError().text();
        return false;
    }
    beginResetModel();
    maxId_ = q.value(0).toLongLong();
    rows_ = int(std::min<qint64>(q.value(1).toLongLong(), std::numeric_limits<int>::max()));
    cache_.clear();
    endResetModel();
    return true;
}

bool EventTableModel::changed() const
{
    if (!db_.isOpen())
        return false;
    QSqlQuery q(db_.connection());
    return q.exec(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM tbHorimetro")) && q.next()
           && q.value(0).toLongLong() != maxId_;
}

bool EventTableModel::fetch(Page &p) const
{
    const int n = std::min(kPageRows, rows_ - p.first);
    const int last = p.first + n - 1;
    // Seek from the nearest known place: the start, the end, or a cached page.
    qint64 anchor = std::numeric_limits<qint64>::min();
    bool forward = true;
    int offset = p.first;
    if (rows_ - 1 - last < offset) {
        anchor = maxId_ + 1;
        forward = false;
        offset = rows_ - 1 - last;
    }
    for (const Page &c : cache_) {
        const int cLast = c.first + int(c.ids.size()) - 1;
        if (cLast < p.first && p.first - cLast - 1 < offset) {
            anchor = c.ids.back();
            forward = true;
            offset = p.first - cLast - 1;
        } else if (c.first > last && c.first - 1 - last < offset) {
            anchor = c.ids.front();
            forward = false;
            offset = c.first - 1 - last;
        }
    }
    QSqlQuery q(db_.connection());
    q.setForwardOnly(true);
    const QString sql = forward ? QStringLiteral("SELECT %1 FROM tbHorimetro WHERE id > ? AND id <= ? ORDER BY id "
                                                 "LIMIT ? OFFSET ?")
                                : QStringLiteral("SELECT %1 FROM tbHorimetro WHERE id < ? AND id <= ? ORDER BY id "
                                                 "DESC LIMIT ? OFFSET ?");
    if (!q.prepare(sql.arg(selectList_))) {
        error_ = q.lastError().text();
        return false;
    }
    q.addBindValue(anchor);
    q.addBindValue(maxId_);
    q.addBindValue(n);
    q.addBindValue(offset);
    if (!q.exec()) {
        error_ = q.lastError().text();
        return false;
    }
    p.ids.clear();
    p.rows.clear();
    p.ids.reserve(n);
    p.rows.reserve(n);
    const int cols = int(columns_.size());
    while (q.next()) {
        QVariantList r;
        r.reserve(cols);
        for (int i = 0; i < cols; ++i)
            r << q.value(i);
        p.ids << r[idColumn_].toLongLong();
        p.rows << r;
    }
    if (!forward) {
        std::reverse(p.ids.begin(), p.ids.end());
        std::reverse(p.rows.begin(), p.rows.end());
    }
    ++pagesRead_;
    return true;
}

const EventTableModel::Page *EventTableModel::page(int row) const
{
    if (row < 0 || row >= rows_)
        return nullptr;
    const int first = row - row % kPageRows;
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
        if (it->first == first) {
            cache_.splice(cache_.begin(), cache_, it);
            return &cache_.front();
        }
    }
    Page p;
    p.first = first;
    if (!fetch(p))
        return nullptr;
    cache_.push_front(std::move(p));
    if (int(cache_.size()) > kCachedPages)
        cache_.pop_back();
    return &cache_.front();
}

QVariantList EventTableModel::rowValues(int row) const
{
    const Page *p = page(row);
    if (!p || row - p->first >= p->rows.size())
        return {};
    return p->rows[row - p->first];
}

int EventTableModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : rows_; }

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
        return section >= 0 && section < columns_.size() ? QVariant(columns_[section]) : QVariant();
    return section + 1;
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
    if (role != Qt::EditRole || !index.isValid() || index.column() == idColumn_ || !db_.isOpen())
        return false;
    const QVariantList r = rowValues(index.row());
    if (r.isEmpty())
        return false;
    const qint64 id = r[idColumn_].toLongLong();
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
    // The cached copy shows what the file now holds (SQLite's affinity applied).
    QSqlQuery back(db_.connection());
    back.prepare(QStringLiteral("SELECT %1 FROM tbHorimetro WHERE id = ?").arg(quoted(columns_[index.column()])));
    back.addBindValue(id);
    const QVariant stored = back.exec() && back.next() ? back.value(0) : v;
    for (Page &p : cache_) {
        const int i = int(p.ids.indexOf(id));
        if (i >= 0)
            p.rows[i][index.column()] = stored;
    }
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
    return true;
}

bool EventTableModel::removeRows(int row, int count, const QModelIndex &parent)
{
    if (parent.isValid() || row < 0 || count <= 0 || row + count > rows_ || !db_.isOpen())
        return false;
    QVector<qint64> ids;
    for (int i = row; i < row + count; ++i) {
        const QVariantList r = rowValues(i);
        if (r.isEmpty())
            return false;
        ids << r[idColumn_].toLongLong();
    }
    QSqlDatabase &c = db_.connection();
    if (!c.transaction()) {
        error_ = c.lastError().text();
        return false;
    }
    QSqlQuery q(c);
    q.prepare(QStringLiteral("DELETE FROM tbHorimetro WHERE id = ?"));
    for (qint64 id : ids) {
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
    beginRemoveRows(parent, row, row + count - 1);
    rows_ -= count;
    cache_.clear();
    endRemoveRows();
    return true;
}

} // namespace qm
