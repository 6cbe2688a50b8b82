#pragma once
// A whole plant at once: the comparison table of every machine of every line a
// shared database holds, line by line, in the columns of the comparison table
// after the line's name; every line's fault log and due maintenance list.

#include "core/analytics/results.h"
#include "core/common/csv.h"
#include "core/store/fault_rows.h"
#include "core/store/tables.h"

#include <QByteArray>
#include <QStringList>
#include <optional>
#include <vector>

namespace qm {

class Station;

struct LineUnitFigures {
    QString line; // "" for the unnamed line
    UnitFigures figures;
};

inline const QString kPlantRangeInvalid =
    QStringLiteral("Datas invalidas: use DD/MM/AAAA, a data final igual ou depois da inicial");

// Every named machine of every line (in the lines' order, by address), from
// `from` to `to` (dd/MM/yyyy). A line lists the machines of its machine table,
// the working directory's own line (`ownLine`) those of its list file; a line
// without machines is left out. The machine list the station shows and its
// selection are not touched. Nothing, with `error`, when the dates are not a range or the
// lines or a line's machines cannot be read.
std::optional<std::vector<LineUnitFigures>> plantComparison(Station &s, const QString &from, const QString &to,
                                                            const QString &ownLine, QString *error);

// The name of a line's total row in the comparison table.
inline const QString kLineTotal = QStringLiteral("Total");

// The total of one line's machines among `rows`: each time summed (worked,
// stopped, energized, switched off, without data) and the share they make. A
// time some machine lacks is left out of the total rather than summed short;
// pieces (each unit's own counter) and the last state are no line's figures.
UnitFigures lineTotal(const std::vector<LineUnitFigures> &rows, const QString &line);

// "Linha" and the comparison table's columns; a row with the line first.
QStringList plantComparisonHeader();
QStringList plantComparisonRow(const LineUnitFigures &row, QChar decimalPoint);
QByteArray plantComparisonCsv(const std::vector<LineUnitFigures> &rows, CsvBom bom = CsvBom::With);

struct LineFault {
    QString line;
    FaultRowText row;
};
struct LineDueItem {
    QString line;
    DueItem item;
};

// Every line's fault rows (line by line, each in table order) and due items
// (each line's list as stored by its last "Relatorio Todos"). The station shows
// its line again at the end. Nothing, with `error`, when a table cannot be read.
std::optional<std::vector<LineFault>> plantFaults(Station &s, QString *error);
std::optional<std::vector<LineDueItem>> plantDueItems(Station &s, QString *error);

} // namespace qm
