/*
 * Backs the fault grid with rows read in pages by key. reload empties the rows and reads the first
 * page, fetchMore reads the page after the last loaded key, and atEnd_ records that a short or
 * failed page was read. Each page starts after the last loaded key, so rows_ stays in ascending
 * key order, and rowOf relies on that for its binary search.
 */
#include "gui/fault_table_model.h"

#include <algorithm>

namespace qm::gui {

FaultTableModel::FaultTableModel(QObject *parent) : QAbstractTableModel(parent) {}

bool FaultTableModel::open(const QString &databasePath)
{
    // reload runs whether or not the open succeeded; with the database not open it leaves no rows
    // and atEnd_ true.
    const bool ok = db_.open(databasePath);
    reload();
    return ok;
}

void FaultTableModel::reload()
{
    // A reset rather than a removal, since every row goes and the grid must drop its indexes.
    beginResetModel();
    rows_.clear();
    // A closed database counts as read to the end, so canFetchMore stops the grid from asking.
    atEnd_ = !db_.isOpen();
    endResetModel();
    if (!atEnd_)
        fetchMore({});
}

qint64 FaultTableModel::idAt(int row) const
{
    // Out-of-range rows, including the -1 of an invalid index, give the key -1.
    return row >= 0 && row < int(rows_.size()) ? rows_[size_t(row)].id : -1;
}

int FaultTableModel::rowOf(qint64 id)
{
    for (;;) {
        // Keys grow with the rows: search the pages read, or read on.
        const auto it = std::lower_bound(rows_.begin(), rows_.end(), id,
                                         [](const FaultRowText &r, qint64 key) { return r.id < key; });
        // With loaded keys 3, 5, 9, rowOf(4) lands on 5 and gives -1, since later pages hold only
        // larger keys; rowOf(12) runs off the end and reads another page.
        if (it != rows_.end())
            return it->id == id ? int(it - rows_.begin()) : -1;
        if (atEnd_)
            return -1;
        fetchMore({});
    }
}

int FaultTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

int FaultTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : kFaultColumnCount;
}

QVariant FaultTableModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= int(rows_.size()))
        return {};
    const FaultRowText &r = rows_[size_t(index.row())];
    switch (index.column()) {
    case 0:
        return r.id;
    case 1:
        return r.Endereco;
    case 2:
        return r.NomeServo;
    case 3:
        return r.Data_Tx;
    case 4:
        return r.Hora_Tx;
    case 5:
        return r.Estado_Servo;
    case 6:
        return r.Motivo_Falha;
    default:
        return {};
    }
}

QVariant FaultTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return faultColumnName(section);
    return {};
}

bool FaultTableModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && !atEnd_;
}

void FaultTableModel::fetchMore(const QModelIndex &parent)
{
    if (parent.isValid() || atEnd_)
        return;
    std::vector<FaultRowText> page;
    FaultRows reader(db_);
    // The first page starts after key 0.
    const qint64 after = rows_.empty() ? 0 : rows_.back().id;
    // A full page of 256 may have more behind it; one of 100, or a failed read, ends the reading.
    if (!reader.page(after, kPageRows, &page) || int(page.size()) < kPageRows)
        atEnd_ = true;
    // An empty page inserts nothing, since beginInsertRows would get a last row before its first.
    if (page.empty())
        return;
    const int first = int(rows_.size());
    beginInsertRows({}, first, first + int(page.size()) - 1);
    rows_.insert(rows_.end(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
    endInsertRows();
}

} // namespace qm::gui
