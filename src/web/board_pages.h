#pragma once
// The board's pages and API documents. Every text from the database goes
// through htmlText() on its way into a page; figures are the cells of the
// comparison table's CSV, so the page, the CSV and the JSON show the same.

#include "web/board_service.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace qm::web {

// `text` safe in HTML text and in a quoted attribute.
QString htmlText(const QString &text);

// A date as the forms send it (AAAA-MM-DD) or as the command line takes it
// (DD/MM/AAAA); nothing when it is neither.
std::optional<QDate> parseFormDate(const QString &text);

// What a range request names, checked; `error` is the reason it is refused (400).
struct RangeRequest {
    QString line;
    QStringList units; // addresses; empty: every named machine of the line
    QDate from;
    QDate to;
    QString error;
};
inline const QString kBadFormDate = QStringLiteral("Data invalida (DD/MM/AAAA): ");

// The figures of `units` of `line` over the range, each with its timeline, read
// on the worker as `qm7305-cli results --line LINE --units ...` reads them.
// Nothing, with `error`, when the line's machines cannot be read or an address
// is not in its machine list.
std::optional<std::vector<UnitFigures>> rangeFigures(Station &s, const RangeRequest &r, QString *error);

// The spans of the same units, as `qm7305-cli timeline` computes them.
std::optional<std::vector<UnitTimeline>> rangeTimelines(Station &s, const RangeRequest &r, QString *error);

// The plant as JSON: each line with its machines' tiles and the line's total.
QByteArray plantJson(const PlantSnapshot &snap);
// The plant's comparison table of today, every line's machines (CSV, no mark).
QByteArray plantCsv(const PlantSnapshot &snap);

QByteArray plantPage(const PlantSnapshot &snap, bool tv);
// `figures`: the comparison table of the chosen range.
QByteArray linePage(const PlantSnapshot &snap, const LineBoard &line, const RangeRequest &range,
                    const std::vector<UnitFigures> &figures);
// The machine page, made on the worker (fault log and plans are read there).
QByteArray machinePage(Station &s, const PlantSnapshot &snap, const MachineTile &tile, const RangeRequest &range,
                       const UnitFigures &figures);
// A short page for a refusal or a failure.
QByteArray messagePage(const QString &title, const QString &text);

} // namespace qm::web
