#pragma once
// The comparison table and the timeline spans as CSV the way a spreadsheet of a
// Brazilian plant reads it: ";" between fields, decimal comma, dates
// dd/MM/yyyy, UTF-8 with a byte-order mark, CRLF line ends.

#include "core/analytics/results.h"
#include "core/analytics/timeline.h"

#include <QByteArray>
#include <QStringList>
#include <vector>

namespace qm {

// The columns of the comparison table, as the window and the CSV head them.
QStringList comparisonHeader();
// One row of the comparison table; empty cells for figures a walk could not give.
// `decimalPoint` is the separator of the thousandths and the share.
QStringList comparisonRow(const UnitFigures &u, QChar decimalPoint);

QByteArray comparisonCsv(const std::vector<UnitFigures> &rows);
QByteArray timelineCsv(const std::vector<UnitTimeline> &lanes);

// Writes `data` whole or not at all; false with `error` on failure.
bool writeCsvFile(const QString &path, const QByteArray &data, QString *error = nullptr);

} // namespace qm
