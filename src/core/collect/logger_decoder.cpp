#include "core/collect/logger_decoder.h"

namespace qm {

namespace {

// A full logger is thousands of bytes, each writing one field text; sharing
// prebuilt texts keeps that free of allocations.
const QString &fieldText(int value)
{
    static const std::array<QString, 64> texts = [] {
        std::array<QString, 64> t;
        for (int i = 0; i < 64; ++i)
            t[i] = QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
        return t;
    }();
    return texts[value & 0x3F];
}

QString timeText(const DecoderState &s)
{
    return s.FieldTexts[3] + QLatin1Char(':') + s.FieldTexts[2] + QLatin1Char(':') + s.FieldTexts[1];
}

// Ends a record of `length` bytes whose end byte is `endByte`; returns whether
// it carries an event, and which.
bool endRecord(DecoderState &s, int length, uint8_t endByte, EventKind &kind)
{
    switch (length) {
    case 3:
        s.EventTime = timeText(s);
        break;
    case 4:
        s.EventDate = s.FieldTexts[1] + QLatin1Char('/') + s.FieldTexts[2] + QLatin1String("/20") + s.FieldTexts[4];
        // A date record is never an event, whatever its top bits say.
        endByte &= 0x1F;
        break;
    case 7:
        s.EventTime = timeText(s);
        s.EventDate = s.FieldTexts[4] + QLatin1Char('/') + s.FieldTexts[5] + QLatin1String("/20") + s.FieldTexts[7];
        break;
    default:
        // Unknown shape: still an event if it says so, stamped with what came before.
        break;
    }
    switch (endByte & 0xE0) {
    case 0x80: kind = EventKind::Hoff; return true;
    case 0xA0: kind = EventKind::HLinOff; return true;
    case 0xC0: kind = EventKind::Hon; return true;
    case 0xE0: kind = EventKind::HLinOn; return true;
    default: return false;
    }
}

// Rows store these texts; a null one would become NULL instead of an empty text.
QString nonNull(const QString &s) { return s.isNull() ? QStringLiteral("") : s; }

} // namespace

std::vector<DecodedEvent> DecodeLoggerImage(DecoderState &state, const uint8_t *image, int byteCount,
                                            int storedPrefix)
{
    std::vector<DecodedEvent> events;
    state.RecordPosition = 0;
    if (!image)
        return events;
    for (int i = 0; i < byteCount; ++i) {
        const uint8_t b = image[i];
        const int p = ++state.RecordPosition;
        if (p <= 7) {
            const bool fiveBit = p == 3 || p == 4 || p == 7;
            state.FieldTexts[p] = fieldText(fiveBit ? (b & 0x1F) : (b & 0x3F));
        }
        if (!(b & 0x80))
            continue;
        state.RecordPosition = 0;
        EventKind kind;
        if (!endRecord(state, p, b, kind) || i < storedPrefix)
            continue;
        DecodedEvent ev{kind, nonNull(state.EventTime), nonNull(state.EventDate), 0, i};
        if (kind == EventKind::Hoff) {
            // Wrap rather than overflow; the count is reset long before in practice.
            state.OffEventCount = static_cast<int32_t>(static_cast<uint32_t>(state.OffEventCount) + 1u);
            ev.contHor = state.OffEventCount;
        }
        events.push_back(std::move(ev));
    }
    return events;
}


} // namespace qm
