#pragma once
// The board's pages and API documents. Every text from the database goes
// through htmlText() on its way into a page; figures are the cells of the
// comparison table's CSV, so the page, the CSV and the JSON show the same.

#include "core/oee/oee.h"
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
// The production figures of a line over a range, read on the worker as
// `qm7305-cli oee` reads them: its rows (one a machine a shift), its stops with
// the plant's minimum, the plant's reasons and the line's shifts.
struct OeeData {
    std::vector<oee::Row> rows;
    std::vector<oee::Stop> stops;
    QStringList reasons;
    std::vector<oee::Shift> shifts;
};
enum OeeParts { kOeeRows = 1, kOeeStops = 2 };
std::optional<OeeData> oeeData(Station &s, const RangeRequest &r, const QString &shift, int parts, QString *error);

// Where the page's forms carry the user's form token: markup no text from the
// database can become once escaped, replaced as the page goes out.
inline const QString kFormTokenSlot = QStringLiteral("<!--formulario-->");
// The line's OEE page; `reasonForms`: each stop with a form to give its reason.
QByteArray oeePage(const PlantSnapshot &snap, const RangeRequest &range, const QString &shift, const OeeData &data,
                   bool reasonForms);

// A stop's reason as a user gives it on the board.
struct StopReasonGiven {
    QString line;
    int address = 0;
    QDateTime start; // the unit's clock
    QString reason;
    QString user;
};
struct WriteOutcome {
    int status = 200;
    QString text; // why it was refused, or what was stored
};
inline const QString kReasonNotInList = QStringLiteral("Motivo fora da lista da fábrica: ");
inline const QString kStopNotFound = QStringLiteral("Parada não encontrada: linha %1, endereço %2, início %3");
inline const QString kReasonRefused = QStringLiteral("O banco de dados recusou a gravação do motivo: %1");
inline const QString kReasonStored = QStringLiteral("Motivo \"%1\" gravado na parada de %2 (endereço %3) às %4");
// Checks the reason against the plant's list and the stop against the
// computed stops of its day, then stores it with the user and the time (UTC).
WriteOutcome giveStopReason(Station &s, const StopReasonGiven &given);

// A short page for a refusal or a failure.
QByteArray messagePage(const QString &title, const QString &text);

} // namespace qm::web
