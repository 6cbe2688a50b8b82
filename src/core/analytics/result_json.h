#pragma once
// The comparison table and the timeline spans as JSON, for the command line's
// --format json and the board's API alike, so that both print the same bytes:
// the CSV's column names are the keys, figures are numbers, moments ISO 8601.

#include "core/analytics/results.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonValue>
#include <vector>

namespace qm {

// A whole number as a number when the text is one, else the text.
QJsonValue jsonNumber(const QString &text);
// "dd/MM/yyyy HH:mm:ss" (or the date alone) as ISO 8601; the text as it stands when it is not one.
QJsonValue jsonMoment(const QString &dayFirst);

// One row of the comparison table, made from the very cells of the CSV.
QJsonObject comparisonJson(const UnitFigures &u);
QJsonArray comparisonJsonArray(const std::vector<UnitFigures> &rows);
// Each lane with its legend and its spans.
QJsonArray timelineJson(const std::vector<UnitTimeline> &lanes);

// A JSON document as the programs print it (indented, UTF-8).
QByteArray jsonDocument(const QJsonValue &value);

} // namespace qm
