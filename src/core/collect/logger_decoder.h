#pragma once
// Turns the bytes of a unit's data logger into hour-meter events. Pure: the
// caller stores the events as rows and owns the decoder state, which lives as
// long as the program (dates carry over from one unit and collection to the next).

#include "core/store/event_kind.h"

#include <QString>
#include <array>
#include <cstdint>
#include <vector>

namespace qm {

struct DecodedEvent {
    EventKind kind;
    QString time; // hh:mm:ss as the unit stamped it (empty before any timed record)
    QString date; // dd/MM/20yy (empty before any dated record)
    int32_t contHor = 0; // stop-event number; set on Hoff only
    int endOffset = 0; // offset of the record's end byte in the image
};

struct DecoderState {
    // Bytes of the current record seen so far. Not limited to 8 bits: a run
    // without an end byte stays one long record instead of wrapping into a
    // phantom short one.
    int RecordPosition = 0;
    std::array<QString, 8> FieldTexts; // positions 1..7 used
    // Empty but not null: a row stamped before any dated record stores an
    // empty text, not NULL.
    QString EventTime = QStringLiteral("");
    QString EventDate = QStringLiteral("");
    // Reset by the caller when the size read moves to another unit or the
    // hour-meter table is purged.
    int32_t OffEventCount = 0;
};

// Decodes image[0, byteCount) in order, carrying state over, and returns the
// events in order. Bytes after the last end byte (a record the unit had not
// finished) are dropped. Records whose end byte lies before `storedPrefix`
// (bytes already stored by an earlier collection) update EventTime/EventDate
// as usual but yield no event and do not advance OffEventCount.
std::vector<DecodedEvent> DecodeLoggerImage(DecoderState &state, const uint8_t *image, int byteCount,
                                            int storedPrefix = 0);


} // namespace qm
