#pragma once
// The rows of `tbHorimetro` for a grid, read as they come into view: pages of
// rows fetched by bound, ranged queries keyed on id, a few of them cached, so a
// table of years of events opens at once and memory stays flat. The model holds
// its own connection (on the thread that uses it), sees the rows up to the
// highest id of its last refresh, and writes an edit or a deletion to the file
// at once: nothing the operator typed waits in memory.

#include "core/store/database.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <QVector>
#include <list>
#include <optional>

namespace qm {

// The colours of one cell of the event grid, as 0xRRGGBB; the rules apply in
// order and a later one wins.
struct CellColours {
    std::optional<unsigned> text;       // rule 1: red on HParStop, HTotStop
    std::optional<unsigned> background; // rules 2, 3, 5, 6
    bool buttonFace = false;            // rule 4: the system's button-face colour (wins over `background` when set last)
};

inline constexpr unsigned kRowRed = 0xFF0000;
inline constexpr unsigned kRowLightGreen = 0xC0DCC0;
inline constexpr unsigned kRowOrange = 0xFF8000;
inline constexpr unsigned kRowSkyBlue = 0xA6CAF0;
inline constexpr unsigned kRowYellow = 0xFFFF00;

// `columns` are the table's column names, `row` the row's values in that order.
CellColours eventCellColours(const QStringList &columns, const QVariantList &row, int column);

class EventTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kPageRows = 256;
    static constexpr int kCachedPages = 8;

    explicit EventTableModel(QObject *parent = nullptr);

    // Opens the file and checks the table, reading no rows; the model is empty
    // until refresh(). False (and lastError) when the table cannot be read.
    bool open(const QString &path);
    void close();
    bool isOpen() const { return db_.isOpen(); }
    QString path() const { return path_; }
    QString lastError() const { return error_; }

    // Counts the rows anew (the table may have grown or been purged) and drops the cache.
    bool refresh();
    // Whether the newest row of the file is another than at the last refresh
    // (rows appended, or the table purged).
    bool changed() const;
    // Rows seen by the last refresh; nothing read beyond them.
    qint64 maxId() const { return maxId_; }
    const QStringList &columnNames() const { return columns_; }
    // The row's values in column order (fetching its page when needed).
    QVariantList rowValues(int row) const;
    // Pages read from the file since open (the benchmark and tests watch it).
    int pagesRead() const { return pagesRead_; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Writes the cell at once (empty text: null); false when the file refused it.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    // Deletes the rows from the file at once.
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;

private:
    struct Page {
        int first = 0; // row index of the first row
        QVector<qint64> ids;
        QVector<QVariantList> rows;
    };
    const Page *page(int row) const;
    bool fetch(Page &p) const;

    mutable Database db_; // read from the const accessors
    QString path_;
    mutable QString error_;
    QStringList columns_;
    int idColumn_ = -1;
    QString selectList_;
    qint64 maxId_ = 0;
    int rows_ = 0;
    mutable std::list<Page> cache_; // most recently used first
    mutable int pagesRead_ = 0;
};

} // namespace qm
