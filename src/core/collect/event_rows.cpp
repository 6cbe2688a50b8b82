/*
 * Turns the current unit's downloaded logger into event rows and commits them. DecodeLoggerImage
 * opens the event table, runs the decoder over LoggerImage while skipping the events of the first
 * storedPrefix bytes, and hands each event to AppendEventRow; it may also queue a counter update
 * through UpdateCounterRow, then commits rows, update and record in one call. PendingRows carries
 * the open flag and the failure messages already shown, so a closed table shows each message once.
 * prefixStoredAsRows decodes on a copy of the decoder state to find how much of the download
 * already matches the unit's newest rows.
 */
#include "core/collect/event_rows.h"

#include "core/station.h"
#include "core/store/unit_rows.h"

#include <algorithm>

namespace qm {

// Each row kind has its own message number; any kind outside the switch falls to E047, the message
// of the table itself and of the counter.
const QString &rowFailureMessage(EventKind kind)
{
    switch (kind) {
    case EventKind::Hon:
        return kE048;
    case EventKind::Hoff:
        return kE049;
    case EventKind::HLinOn:
        return kE050;
    case EventKind::HLinOff:
        return kE051;
    }
    return kE047;
}

bool AppendEventRow(Station &s, PendingRows &pending, const DecodedEvent &event)
{
    // With the table closed no row is queued, and a kind's message appears only on its first
    // failure: ten Hoff events show E049 once.
    if (!pending.tableOpen) {
        if (!pending.shownFailures.contains(int(event.kind))) {
            pending.shownFailures.insert(int(event.kind));
            s.op.message(rowFailureMessage(event.kind));
        }
        return false;
    }
    const uint8_t address = s.selection.currentAddress();
    const QDateTime now = s.clock.wallTime();
    EventRow r;
    r.NomeServo = s.machines.name(address);
    r.Endereco = QString::number(address);
    r.Contador = s.device.PieceCount;
    r.kind = event.kind;
    r.time = event.time;
    r.DataLin = event.date;
    if (event.kind == EventKind::Hoff)
        r.ContHor = event.contHor;
    // Stored in one form whatever the PC's locale: every PC of a plant reads it back.
    r.DATATX = fixedDate(now.date());
    r.HORATX = fixedTime(now.time());
    pending.rows.push_back(std::move(r));
    return true;
}

bool UpdateCounterRow(Station &s, PendingRows &pending)
{
    if (!pending.tableOpen) {
        s.op.message(kE047);
        // -1 records the counter's failure in the same set the row kinds use, so DecodeLoggerImage
        // does not show E047 a second time.
        pending.shownFailures.insert(-1);
        return false;
    }
    const uint8_t address = s.selection.currentAddress();
    const QDateTime now = s.clock.wallTime();
    // Only the unit's own newest row: another unit's row keeps its name and count.
    pending.update = CounterUpdate{QString::number(address), s.machines.name(address), s.device.PieceCount,
                                   fixedDate(now.date()), fixedTime(now.time())};
    return true;
}

std::optional<int> prefixStoredAsRows(Station &s, int byteCount)
{
    DeviceState &d = s.device;
    // A trial on a copy: the decode that stores runs afterwards from the same state.
    DecoderState trial = d.decoder;
    // A byte count beyond the image reads only the image: 5000 with a 4096-byte image decodes
    // 4096.
    const int n = std::clamp<int>(byteCount, 0, int(d.LoggerImage.size()));
    const auto events = qm::DecodeLoggerImage(trial, d.LoggerImage.data(), n);
    if (events.empty())
        return 0;
    // Only as many newest rows as there are events are asked for, since no match can be longer.
    const auto rows = s.events.newestEvents(QString::number(s.selection.currentAddress()), int(events.size()));
    if (!rows)
        return std::nullopt;
    // The longest run of leading events that ends the unit's rows: an earlier
    // download of the same logger stored exactly such a run.
    for (size_t k = std::min(events.size(), rows->size()); k > 0; --k) {
        // For k = 3 and 10 rows, events 0 to 2 are compared with rows 7 to 9, oldest first; a
        // match returns the byte after event 2's end byte.
        const size_t from = rows->size() - k;
        bool same = true;
        for (size_t i = 0; i < k && same; ++i) {
            const StoredEvent &r = (*rows)[from + i];
            same = events[i].kind == r.kind && events[i].date == r.DataLin && events[i].time == r.time;
        }
        if (same)
            return events[k - 1].endOffset + 1;
    }
    return 0;
}

DecodeResult DecodeLoggerImage(Station &s, int storedPrefix, const std::optional<LoggerRecord> &record, RowsTable table)
{
    DeviceState &d = s.device;
    PendingRows pending;
    // With FailedToOpen the open is not tried again, and every row fails as with a closed table.
    pending.tableOpen = table == RowsTable::Open && s.events.open(eventDatabasePath(s.config.databasePath, s.dir));

    const int n = std::clamp<int>(d.LoggerByteCount, 0, int(d.LoggerImage.size()));
    // The live decoder state is used here, so dates and the stop numbering carry on to the next
    // unit.
    const auto events = qm::DecodeLoggerImage(d.decoder, d.LoggerImage.data(), n, storedPrefix);
    for (const DecodedEvent &e : events)
        AppendEventRow(s, pending, e);
    if (s.view.checked(QStringLiteral("ckbAtualizaContador")))
        UpdateCounterRow(s, pending);

    DecodeResult result;
    if (!pending.tableOpen) {
        // A message already shown for a row or the counter stands for the failure; E047 appears
        // only when nothing was shown, such as with no events and the counter box unchecked.
        if (pending.shownFailures.isEmpty())
            s.op.message(kE047);
        return result;
    }
    // A failed commit returns stored false and zero rows even though rows were built.
    if (!s.events.commit(pending.rows, pending.update, record)) {
        s.op.message(kE047);
        return result;
    }
    result.stored = true;
    result.rows = int(pending.rows.size());
    return result;
}

} // namespace qm
