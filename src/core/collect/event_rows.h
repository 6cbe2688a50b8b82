#pragma once
// Turns the downloaded logger of the current unit into `tbHorimetro` rows and
// writes them, with the counter update, in one transaction.

#include "core/collect/logger_decoder.h"
#include "core/store/event_table.h"

#include <QSet>
#include <QString>
#include <optional>
#include <vector>

namespace qm {

class Station;

inline const QString kE047 =
    QStringLiteral("Verifique se o banco de dados esta no diretorio correto ou se esta aberto. E047");
inline const QString kE048 =
    QStringLiteral("Verifique se o banco de dados esta no diretorio correto ou se esta aberto. E048");
inline const QString kE049 =
    QStringLiteral("Verifique se o banco de dados esta no diretorio correto ou se esta aberto. E049");
inline const QString kE050 =
    QStringLiteral("Verifique se o banco de dados esta no diretorio correto ou se esta aberto. E050");
inline const QString kE051 =
    QStringLiteral("Verifique se o banco de dados esta no diretorio correto ou se esta aberto. E051 ");

// The message of a failed row of `kind`.
const QString &rowFailureMessage(EventKind kind);

// The rows of one unit waiting for their transaction.
struct PendingRows {
    bool tableOpen = false;
    std::vector<EventRow> rows;
    std::optional<CounterUpdate> update;
    // A failing database would otherwise show one box per event.
    QSet<int> shownFailures;
};

struct DecodeResult {
    bool stored = false; // the rows (and the update) reached the file
    int rows = 0;        // rows appended
};

// Whether the event table is to be opened for the rows, or the caller's
// attempt for the same unit failed just before: a database server that does
// not answer is then not waited for a second time.
enum class RowsTable { Open, FailedToOpen };

// Decodes LoggerImage[0, LoggerByteCount) of the current unit; the first
// `storedPrefix` bytes were stored before and only feed the decoder state.
// Appends the rows, runs UpdateCounterRow when "Autaliza Contador" is checked,
// and commits them in one transaction, with `record` when given.
DecodeResult DecodeLoggerImage(Station &s, int storedPrefix = 0, const std::optional<LoggerRecord> &record = {},
                               RowsTable table = RowsTable::Open);
// How many leading bytes of the current unit's download, LoggerImage[0,
// byteCount), are stored as rows already, told by the rows alone (for when the
// unit's record cannot be read): the leading events of the download that are
// the unit's newest rows, in the same order, are not stored again. Nothing
// when the rows cannot be read.
std::optional<int> prefixStoredAsRows(Station &s, int byteCount);
// One row of the current unit for `event`.
bool AppendEventRow(Station &s, PendingRows &pending, const DecodedEvent &event);
// The unit's newest row takes the present piece count (nothing when it has no row).
bool UpdateCounterRow(Station &s, PendingRows &pending);

} // namespace qm
