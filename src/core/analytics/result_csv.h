#pragma once
// The comparison table and the timeline spans in the CSV format of every
// listing (core/common/csv.h), dates dd/MM/yyyy.

#include "core/analytics/results.h"
#include "core/analytics/timeline.h"
#include "core/common/csv.h"

#include <QByteArray>
#include <QStringList>
#include <vector>

namespace qm {

// The columns of the comparison table, as the window and the CSV head them.
QStringList comparisonHeader();
// One row of the comparison table; empty cells for figures a walk could not give.
// `decimalPoint` is the separator of the thousandths and the share.
QStringList comparisonRow(const UnitFigures &u, QChar decimalPoint);

QByteArray comparisonCsv(const std::vector<UnitFigures> &rows, CsvBom bom = CsvBom::With);
QByteArray timelineCsv(const std::vector<UnitTimeline> &lanes, CsvBom bom = CsvBom::With);

// Writes `data` whole or not at all; false with `error` on failure.
bool writeCsvFile(const QString &path, const QByteArray &data, QString *error = nullptr);

} // namespace qm
