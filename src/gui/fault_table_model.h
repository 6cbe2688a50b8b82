#pragma once
// The rows of `tbFalhas` for the grid, read lazily: a page at a time by key as
// the grid scrolls, so a table of any size opens at once. The model reads
// through a connection of its own on the GUI thread; the station writes.

#include "core/store/fault_rows.h"
#include "core/store/database.h"

#include <QAbstractTableModel>
#include <vector>

namespace qm::gui {

class FaultTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kPageRows = 256;

    explicit FaultTableModel(QObject *parent = nullptr);

    // Opens the database file and shows its first page.
    bool open(const QString &databasePath);
    bool isOpen() const { return db_.isOpen(); }
    QString path() const { return db_.path(); }
    // The line whose rows the grid shows (read again with reload()).
    void setLine(const QString &line) { db_.setLine(line); }
    // Reads the table again from the first page (after the station changed it).
    void reload();

    // The key of a row shown, and the row showing a key (pages are read up to it;
    // -1 when it is not in the table).
    qint64 idAt(int row) const;
    int rowOf(qint64 id);
    // Rows read so far.
    int loadedRows() const { return int(rows_.size()); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

private:
    Database db_;
    std::vector<FaultRowText> rows_;
    bool atEnd_ = true;
};

} // namespace qm::gui
