#pragma once
// The rows of `tbHorimetro` for a grid, as a window of the rows on screen: the
// window is placed by id (the grid's scroll bar runs over the ids) and read by
// one bound, ranged query on the primary key, so a table of years of events
// opens and jumps anywhere at once, nothing is ever counted, and neither the
// model nor the view holds anything per row of the table. The model holds its
// own connection (on the thread that uses it), sees the rows up to the highest
// id of its last refresh, and writes an edit or a deletion to the file at once:
// nothing the operator typed waits in memory.

#include "core/store/database.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <QVector>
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
    static constexpr int kDefaultWindowRows = 40;

    explicit EventTableModel(QObject *parent = nullptr);

    // Opens the file and checks the table, reading no rows; the model is empty
    // until refresh(). False (and lastError) when the table cannot be read.
    bool open(const QString &path);
    void close();
    // The line whose rows the window shows (set before refresh()).
    void setLine(const QString &line) { db_.setLine(line); }
    const QString &line() const { return db_.line(); }
    bool isOpen() const { return db_.isOpen(); }
    QString path() const { return path_; }
    QString lastError() const { return error_; }

    // Reads the lowest and highest ids anew (the table may have grown or been
    // purged) and reloads the window where it was; a window that showed the
    // newest row follows the end. Two index lookups: no row is counted.
    bool refresh();
    // Whether the file's lowest or highest id is another than at the last
    // refresh (rows appended, deleted, or the table purged).
    bool changed() const;
    // The ids seen by the last refresh; nothing beyond maxId is shown.
    qint64 minId() const { return minId_; }
    qint64 maxId() const { return maxId_; }
    // The id the window starts at when it shows the newest rows: the scroll
    // bar's end.
    qint64 lastTopId() const { return lastTopId_; }

    // The window: at most `rows` rows from `topId()` on, in id order.
    void setWindowRows(int rows);
    int windowRows() const { return windowRows_; }
    qint64 topId() const { return ids_.isEmpty() ? 0 : ids_.front(); }
    // The window starts at the first row whose id is `id` or above; near the
    // end it holds the newest rows.
    bool scrollTo(qint64 id);
    // Moves the window by `rows` rows, down when positive, as far as the table goes.
    bool scrollBy(int rows);
    bool scrollToEnd() { return scrollTo(maxId_); }
    bool atStart() const { return ids_.isEmpty() || ids_.front() == minId_; }
    bool atEnd() const { return ids_.isEmpty() || ids_.back() == maxId_; }

    const QStringList &columnNames() const { return columns_; }
    // The row's values in column order (empty outside the window).
    QVariantList rowValues(int row) const;
    qint64 rowId(int row) const { return row >= 0 && row < ids_.size() ? ids_[row] : 0; }
    // Window loads from the file since open (the benchmark and tests watch it).
    int windowsRead() const { return windowsRead_; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Writes the cell at once (empty text: null); false when the file refused it.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    // Deletes the rows from the file at once and fills the window again.
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;

private:
    bool readBounds();
    // Loads the window at `top` (or the newest rows when too few are left).
    bool load(qint64 top);
    // Puts rows in the window, keeping the view's current cell where it was.
    void show(QVector<qint64> ids, QVector<QVariantList> rows);
    bool selectRows(const QString &where, const QVariantList &binds, QVector<qint64> &ids,
                    QVector<QVariantList> &rows);

    mutable Database db_;
    QString path_;
    mutable QString error_;
    QStringList columns_;
    int idColumn_ = -1;
    QString selectList_;
    qint64 minId_ = 0;
    qint64 maxId_ = 0;
    qint64 lastTopId_ = 0;
    int windowRows_ = kDefaultWindowRows;
    QVector<qint64> ids_;
    QVector<QVariantList> rows_;
    int windowsRead_ = 0;
};

} // namespace qm
