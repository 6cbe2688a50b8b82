/*
 * Tests how DecodeLoggerImage turns a byte image into DecodedEvent values while it updates a
 * DecoderState that outlives each call, holding the last time and date, the stop numbering
 * (OffEventCount), field texts and a record position. A record ends at a byte with its top bit
 * set, and that byte's top three bits give the kind. Four-byte records only set the date and yield
 * no event. The table cases check single records, and the other tests check state carried between
 * decodes, a stored prefix, long runs and random images. Events are compared as the one-line
 * strings from describe.
 */
#include "core/collect/logger_decoder.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qm {
namespace {

using Bytes = std::vector<uint8_t>;

// Passes the image as pointer plus length; storedPrefix 0 means no bytes of the image were stored
// before, so every event is returned.
std::vector<DecodedEvent> decode(DecoderState &s, const Bytes &image, int storedPrefix = 0)
{
    return DecodeLoggerImage(s, image.data(), static_cast<int>(image.size()), storedPrefix);
}

// One line per event so a mismatch shows every field at once.
std::string describe(const DecodedEvent &e)
{
    // A wrong field of any kind shows up in the same string; empty time or date prints as "".
    std::string out = kindColumn(e.kind).toStdString() + " \"" + e.time.toStdString() + "\" \""
                      + e.date.toStdString() + "\"";
    // Hoff always shows its stop number, and any other kind shows one only when it is wrongly
    // nonzero, so a stray number fails the comparison.
    if (e.kind == EventKind::Hoff || e.contHor != 0)
        out += " #" + std::to_string(e.contHor);
    // endOffset is the index of the record's end byte within this image, not within any earlier
    // image.
    return out + " @" + std::to_string(e.endOffset);
}

std::vector<std::string> describe(const std::vector<DecodedEvent> &events)
{
    std::vector<std::string> out;
    for (const auto &e : events)
        out.push_back(describe(e));
    return out;
}

TEST(LoggerDecoder, KindColumns)
{
    EXPECT_EQ(kindColumn(EventKind::Hon), "Hon");
    EXPECT_EQ(kindColumn(EventKind::Hoff), "Hoff");
    EXPECT_EQ(kindColumn(EventKind::HLinOn), "HLinOn");
    EXPECT_EQ(kindColumn(EventKind::HLinOff), "HLinOff");
}

struct RecordCase {
    const char *name;
    Bytes before; // decoded first on the same state; its events are not checked
    int32_t offCount; // OffEventCount set after `before`
    Bytes image;
    std::vector<std::string> events;
    const char *time; // EventTime afterwards
    const char *date; // EventDate afterwards
};

// gtest prints a failing parameter by this name rather than as raw bytes.
void PrintTo(const RecordCase &c, std::ostream *os) { *os << c.name; }

class LoggerDecoderRecords : public testing::TestWithParam<RecordCase> {};

TEST_P(LoggerDecoderRecords, DecodesAsDocumented)
{
    const RecordCase &c = GetParam();
    DecoderState s;
    decode(s, c.before);
    // Set after `before` is decoded, so stops in `before` do not count. In EachKind, 7 makes the
    // first Hoff #8.
    s.OffEventCount = c.offCount;
    // `before` leaves its date and time in the state, so this image is decoded as a continuation
    // of it.
    const auto events = decode(s, c.image);
    EXPECT_EQ(describe(events), c.events);
    EXPECT_EQ(s.EventTime, QString::fromLatin1(c.time));
    EXPECT_EQ(s.EventDate, QString::fromLatin1(c.date));
    // Even an event whose date is still unknown must carry an empty, non-null string, as
    // TimeRecordBeforeAnyDateHasEmptyDate expects.
    for (const auto &e : events) {
        EXPECT_FALSE(e.time.isNull());
        EXPECT_FALSE(e.date.isNull());
    }
}

// A four-byte date record, used as `before` to give later time records a current date without
// yielding an event.
const Bytes kDate0102 = {0x01, 0x02, 0x00, 0x92}; // 01/02/2018

// Test names come from RecordCase::name, so each case reports under its own name.
INSTANTIATE_TEST_SUITE_P(
    Table, LoggerDecoderRecords,
    testing::Values(
        RecordCase{"FullRecordStop", {}, 4,
                   {0x05, 0x1E, 0x0E, 0x07, 0x03, 0x00, 0x91},
                   {"Hoff \"14:30:05\" \"07/03/2017\" #5 @6"}, "14:30:05", "07/03/2017"},
        RecordCase{"DateRecordIsNoEventDespiteStopBits", {0x00, 0x00, 0xCA}, 0,
                   {0x07, 0x03, 0x00, 0x91}, {}, "10:00:00", "07/03/2017"},
        // Bits above each field's mask are dropped; all kind bits set still gives no event.
        RecordCase{"DateRecordMasksAndAllKindBits", {}, 0,
                   {0x47, 0x43, 0x7F, 0xF1}, {}, "", "07/03/2017"},
        RecordCase{"TimeRecordTakesCurrentDate", kDate0102, 0,
                   {0x00, 0x00, 0xC8}, {"Hon \"08:00:00\" \"01/02/2018\" @2"}, "08:00:00", "01/02/2018"},
        RecordCase{"SixBitMinutesFiveBitHours", kDate0102, 0,
                   {0x05, 0x7B, 0xE8}, {"HLinOn \"08:59:05\" \"01/02/2018\" @2"}, "08:59:05", "01/02/2018"},
        RecordCase{"TimeRecordBeforeAnyDateHasEmptyDate", {}, 0,
                   {0x00, 0x00, 0xC8}, {"Hon \"08:00:00\" \"\" @2"}, "08:00:00", ""},
        RecordCase{"OtherLengthUsesEarlierStamps", {}, 0,
                   {0x05, 0x1E, 0x0E, 0x07, 0x03, 0x00, 0x91, 0x01, 0x02, 0x03, 0x04, 0xC5},
                   {"Hoff \"14:30:05\" \"07/03/2017\" #1 @6", "Hon \"14:30:05\" \"07/03/2017\" @11"},
                   "14:30:05", "07/03/2017"},
        RecordCase{"EachKind", kDate0102, 7,
                   {0x00, 0x00, 0x88, 0x01, 0x00, 0xA8, 0x02, 0x00, 0xC8, 0x03, 0x00, 0xE8},
                   {"Hoff \"08:00:00\" \"01/02/2018\" #8 @2", "HLinOff \"08:00:01\" \"01/02/2018\" @5",
                    "Hon \"08:00:02\" \"01/02/2018\" @8", "HLinOn \"08:00:03\" \"01/02/2018\" @11"},
                   "08:00:03", "01/02/2018"},
        // A full record with power-on bits: kind comes from the year byte's top bits.
        RecordCase{"FullRecordPowerOn", {}, 0,
                   {0x00, 0x0F, 0x06, 0x1F, 0x0C, 0x00, 0xFF},
                   {"HLinOn \"06:15:00\" \"31/12/2031\" @6"}, "06:15:00", "31/12/2031"},
        RecordCase{"OutOfRangeValuesKeptAsTheyCome", {}, 0,
                   {0x3F, 0x3F, 0xDF, 0x00, 0x00, 0x00, 0x80},
                   {"Hon \"31:63:63\" \"\" @2"}, "31:63:63", "00/00/2000"},
        // The unfinished tail of the earlier image must not shift this image's records.
        RecordCase{"UnfinishedTailDroppedAndPositionRestarts",
                   {0x05, 0x1E, 0x0E, 0x07, 0x03, 0x00, 0x91, 0x01, 0x02}, 0,
                   {0x00, 0x00, 0xC8}, {"Hon \"08:00:00\" \"07/03/2017\" @2"}, "08:00:00", "07/03/2017"},
        RecordCase{"UnfinishedRecordOnlyYieldsNothing", kDate0102, 0,
                   {0x00, 0x00, 0x08}, {}, "", "01/02/2018"},
        RecordCase{"EmptyImage", kDate0102, 0, {}, {}, "", "01/02/2018"}),
    [](const testing::TestParamInfo<RecordCase> &info) { return std::string(info.param.name); });

// Units 3 and 5 collected in one run, then 5 again: dates flow from one decode
// to the next, and the stop numbering continues until the caller resets it.
TEST(LoggerDecoder, StateCarriesAcrossDecodes)
{
    DecoderState s;
    EXPECT_EQ(describe(decode(s, {0x05, 0x1E, 0x0E, 0x07, 0x03, 0x00, 0x91, 0x00, 0x00, 0x8F})),
              (std::vector<std::string>{"Hoff \"14:30:05\" \"07/03/2017\" #1 @6",
                                        "Hoff \"15:00:00\" \"07/03/2017\" #2 @9"}));

    // Resetting the count restarts stop numbering at #1, while the date from the first decode
    // still applies to the next records.
    s.OffEventCount = 0; // the size read moved to unit 5
    EXPECT_EQ(describe(decode(s, {0x00, 0x00, 0xD0, 0x00, 0x1E, 0x90, 0x08, 0x03, 0x00, 0x91, 0x00, 0x00, 0x87})),
              (std::vector<std::string>{"Hon \"16:00:00\" \"07/03/2017\" @2",
                                        "Hoff \"16:30:00\" \"07/03/2017\" #1 @5",
                                        "Hoff \"07:00:00\" \"08/03/2017\" #2 @12"}));

    // No reset before this decode, so numbering goes on from #2 to #3, and the date set by the
    // date record ending at offset 9 of the previous image still applies.
    EXPECT_EQ(describe(decode(s, {0x00, 0x00, 0x88})),
              (std::vector<std::string>{"Hoff \"08:00:00\" \"08/03/2017\" #3 @2"}));
}

// Three records ending at offsets 6, 9 and 12.
const Bytes kThreeRecords = {0x05, 0x1E, 0x0E, 0x07, 0x03, 0x00, 0x91, 0x00, 0x00, 0xC8, 0x02, 0x00, 0x88};

TEST(LoggerDecoder, StoredPrefixYieldsOnlyNewRecords)
{
    struct Case {
        int prefix;
        std::vector<std::string> events;
    };
    // A record counts as stored when its end byte lies below the prefix. Prefix 9 keeps the record
    // ending at 9, while 10 hides it, and the surviving Hoff is renumbered #1.
    const Case cases[] = {
        {0, {"Hoff \"14:30:05\" \"07/03/2017\" #1 @6", "Hon \"08:00:00\" \"07/03/2017\" @9",
             "Hoff \"08:00:02\" \"07/03/2017\" #2 @12"}},
        {9, {"Hon \"08:00:00\" \"07/03/2017\" @9", "Hoff \"08:00:02\" \"07/03/2017\" #1 @12"}},
        {10, {"Hoff \"08:00:02\" \"07/03/2017\" #1 @12"}},
        {13, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.prefix);
        DecoderState s;
        EXPECT_EQ(describe(decode(s, kThreeRecords, c.prefix)), c.events);
        // Stored records still stamp the state, so later records get their date.
        EXPECT_EQ(s.EventTime, "08:00:02");
        EXPECT_EQ(s.EventDate, "07/03/2017");
        // Only Hoff events that are returned are counted. With prefix up to 6, both Hoffs (at 6
        // and 12) count, giving 2. With prefix 7 to 12, only the one at 12 counts. With 13, none
        // count.
        EXPECT_EQ(s.OffEventCount, c.prefix <= 6 ? 2 : c.prefix <= 12 ? 1 : 0);
    }
}

TEST(LoggerDecoder, RunLongerThanSevenBytesIsOneRecord)
{
    DecoderState s;
    Bytes image = {0x05, 0x1E, 0x0E, 0x07, 0x03, 0x00, 0x91};
    for (uint8_t b = 0x01; b <= 0x0A; ++b)
        image.push_back(b);
    // The record runs from offset 7 to 17, eleven bytes, and it takes its time and date from the
    // record before it.
    image.push_back(0xC8); // ends an 11-byte record
    const auto events = decode(s, image);
    EXPECT_EQ(describe(events), (std::vector<std::string>{"Hoff \"14:30:05\" \"07/03/2017\" #1 @6",
                                                          "Hon \"14:30:05\" \"07/03/2017\" @17"}));
    const std::array<QString, 8> fields = {QString(), "01", "02", "03", "04", "05", "06", "07"};
    // The field texts the long record left behind. The first entry stays a null QString.
    EXPECT_EQ(s.FieldTexts, fields);
    // Back to 0 after the end byte, so the next image's first record starts at its own first byte.
    EXPECT_EQ(s.RecordPosition, 0);

    // The next record is read from its own first byte.
    EXPECT_EQ(describe(decode(s, {0x00, 0x00, 0xC9})),
              (std::vector<std::string>{"Hon \"09:00:00\" \"07/03/2017\" @2"}));
}

// 256 bytes without an end byte followed by what looks like a time record: an
// 8-bit position would wrap and read the last three bytes as 08:00:00.
TEST(LoggerDecoder, LongRunDoesNotWrapIntoAShortRecord)
{
    DecoderState s;
    Bytes image = {0x05, 0x1E, 0x0E, 0x07, 0x03, 0x00, 0x91};
    // With the three bytes below, the second record spans offsets 7 to 265, 259 bytes. That is
    // more than an 8-bit count can hold.
    image.insert(image.end(), 256, 0x00);
    image.insert(image.end(), {0x00, 0x00, 0xC8});
    EXPECT_EQ(describe(decode(s, image)),
              (std::vector<std::string>{"Hoff \"14:30:05\" \"07/03/2017\" #1 @6",
                                        "Hon \"14:30:05\" \"07/03/2017\" @265"}));
    // The long record reuses the earlier time and does not set a new one.
    EXPECT_EQ(s.EventTime, "14:30:05");
}

// Empty, or two-digit fields joined by `sep` (hh:mm:ss, dd/mm/20yy) within the
// ranges the field masks allow.
bool wellFormed(const QString &text, char sep, std::array<int, 3> maxima, bool century)
{
    // A null string fails, because events must carry empty rather than null text.
    if (text.isNull())
        return false;
    if (text.isEmpty())
        return true;
    // Time is "hh:mm:ss", 8 characters, and date is "dd/mm/20yy", 10 characters. Both have
    // separators at indexes 2 and 5.
    if (text.size() != (century ? 10 : 8) || text[2] != QLatin1Char(sep) || text[5] != QLatin1Char(sep))
        return false;
    if (century && text.mid(6, 2) != QLatin1String("20"))
        return false;
    for (int i = 0; i < 3; ++i) {
        // Field starts are 0, 3 and 6 for time, and 0, 3 and 8 for date, skipping the "20". For
        // "07/03/2017" this reads 07, 03 and 17, each checked against its maximum.
        const int at = i * 3 + (i == 2 && century ? 2 : 0);
        const QChar hi = text[at], lo = text[at + 1];
        if (!hi.isDigit() || !lo.isDigit() || hi.digitValue() * 10 + lo.digitValue() > maxima[i])
            return false;
    }
    return true;
}

bool sameEvent(const DecodedEvent &a, const DecodedEvent &b)
{
    // Compares every field that describe prints, so std::equal below matches the string comparison
    // used elsewhere.
    return a.kind == b.kind && a.time == b.time && a.date == b.date && a.contHor == b.contHor
           && a.endOffset == b.endOffset;
}

// Random images with long runs, odd lengths and stray kind bits: the decoder
// must keep to its buffers, yield exactly one event per non-date record, and a
// stored prefix must only hide (and renumber) the events before it.
TEST(LoggerDecoder, RandomImagesDecodeConsistently)
{
    for (uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        QRandomGenerator rng(seed);
        // One state serves all 1000 rounds, so dates and stop numbers carry over from image to
        // image as in a real run.
        DecoderState state;
        for (int round = 0; round < 1000; ++round) {
            // Lengths from 0 to 8250, so empty images and runs longer than 256 bytes both occur.
            const int n = static_cast<int>(rng.bounded(8251));
            // Sets how often a byte ends a record: with 2 most records are one or two bytes long,
            // and with 400 most are hundreds long.
            const uint32_t endOneIn = std::array<uint32_t, 5>{2, 4, 7, 40, 400}[rng.bounded(5)];
            Bytes image(n);
            for (auto &b : image) {
                const uint32_t v = rng.generate();
                // The low seven bits stay random, so the kind bits 0x60 of end bytes vary and
                // other bytes may look like end bytes apart from their top bit.
                b = static_cast<uint8_t>((v & 0x7F) | ((v >> 8) % endOneIn == 0 ? 0x80 : 0));
            }
            // A prefix from 0 to n inclusive, so both "nothing stored" and "everything stored"
            // occur.
            const int prefix = static_cast<int>(rng.bounded(n + 1));

            std::vector<int> expectedEnds; // end bytes of records other than 4 bytes long
            for (int i = 0, start = 0; i < n; ++i) {
                if (image[i] & 0x80) {
                    // The length counts from the record's first byte to its end byte inclusive.
                    // With end bytes at 3 and 5, bytes 0 to 3 form a date record with no event,
                    // and bytes 4 to 5 form a two-byte record that yields an event. Bytes after
                    // the last end byte yield nothing.
                    if (i - start + 1 != 4)
                        expectedEnds.push_back(i);
                    start = i + 1;
                }
            }

            // Copied before either decode, so the prefixed decode starts from exactly the state
            // the full decode started from.
            DecoderState partState = state;
            const int32_t firstNumber = state.OffEventCount + 1;
            const auto full = decode(state, image);
            const auto part = decode(partState, image, prefix);

            std::vector<int> ends;
            int32_t number = firstNumber;
            for (const auto &e : full) {
                ends.push_back(e.endOffset);
                // The kind must come from the end byte's top three bits, whatever the record's
                // length.
                const int top = image[e.endOffset] & 0xE0;
                const int expectedTop = e.kind == EventKind::Hoff ? 0x80 : e.kind == EventKind::HLinOff ? 0xA0
                                        : e.kind == EventKind::Hon ? 0xC0 : 0xE0;
                ASSERT_EQ(top, expectedTop) << describe(e);
                ASSERT_TRUE(wellFormed(e.time, ':', {31, 63, 63}, false)) << describe(e);
                ASSERT_TRUE(wellFormed(e.date, '/', {63, 63, 31}, true)) << describe(e);
                // Hoff numbers continue from the count carried in from earlier rounds, and every
                // other kind carries 0.
                ASSERT_EQ(e.contHor, e.kind == EventKind::Hoff ? number++ : 0) << describe(e);
            }
            ASSERT_EQ(ends, expectedEnds);

            std::vector<DecodedEvent> expectedPart;
            number = firstNumber;
            // The events the prefixed decode should return are the full decode's events whose end
            // byte is at or past the prefix, with Hoffs renumbered from the same starting number.
            for (DecodedEvent e : full) {
                if (e.endOffset < prefix)
                    continue;
                if (e.kind == EventKind::Hoff)
                    e.contHor = number++;
                expectedPart.push_back(e);
            }
            ASSERT_TRUE(std::equal(part.begin(), part.end(), expectedPart.begin(), expectedPart.end(), sameEvent))
                << "prefix " << prefix;
            // Hidden records still set the time and date, so both decodes must leave the same
            // stamps.
            ASSERT_EQ(partState.EventTime, state.EventTime);
            ASSERT_EQ(partState.EventDate, state.EventDate);
            // The count grows only by the Hoffs the prefixed decode returned, unlike the full
            // decode's count.
            ASSERT_EQ(partState.OffEventCount, number - 1);
        }
    }
}

} // namespace
} // namespace qm
