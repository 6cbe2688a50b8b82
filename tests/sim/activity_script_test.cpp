/*
 * Checks the simulated activity scripts against the logger record encoding and against the order
 * of events a machine can produce. makeActivityScript builds a seeded list of timed events,
 * encodeLoggerRecords turns it into logger bytes, and DecodeLoggerImage reads them back. Both ends
 * are compared as text lines built the same way. Other tests replay each script through a small
 * power-and-run state machine, and one checks that stateAfter agrees with that replay when a
 * script continues from a given ActivityState.
 */
#include "sim/activity_script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace qm::sim {
namespace {

// The date falls on a Monday, so scripts built from it begin at the start of a week, at 05:00.
const QDateTime kMonday(QDate(2017, 3, 6), QTime(5, 0));

// Builds the text form "kind time date" shared by decoded and scripted events, so a mismatch in
// any field shows in the gtest diff as a differing line.
std::string line(EventKind kind, const QString &time, const QString &date)
{
    return (kindColumn(kind) + QLatin1Char(' ') + time + QLatin1Char(' ') + date).toStdString();
}

// Formats each scripted event with the same hh:mm:ss and dd/MM/yyyy patterns, so scripted and
// decoded events become directly comparable lists of lines.
std::vector<std::string> scriptLines(const std::vector<ActivityEvent> &script)
{
    std::vector<std::string> out;
    for (const auto &e : script)
        out.push_back(line(e.kind, e.at.time().toString("hh:mm:ss"), e.at.date().toString("dd/MM/yyyy")));
    return out;
}

// A new DecoderState on each call, so nothing left from an earlier decode can change the result;
// the byte count is narrowed to the int the decoder takes.
std::vector<DecodedEvent> decodeFresh(const QByteArray &bytes)
{
    DecoderState state;
    return DecodeLoggerImage(state, reinterpret_cast<const uint8_t *>(bytes.constData()),
                             static_cast<int>(bytes.size()));
}

// Lengths of the records in `bytes`, in order; a trailing unfinished run shows as -1.
std::vector<int> recordLengths(const QByteArray &bytes)
{
    std::vector<int> lengths;
    int length = 0;
    for (char c : bytes) {
        ++length;
        // A byte with its top bit set closes a record: for bytes 01 02 83 the result is {3}, and
        // for 10 90 05 it is {2, -1}.
        if (static_cast<uint8_t>(c) & 0x80) {
            lengths.push_back(length);
            length = 0;
        }
    }
    // Bytes after the last closing byte are counted but never closed, so one -1 marks them,
    // however many there are.
    if (length)
        lengths.push_back(-1);
    return lengths;
}

// Pins the byte layout itself, so a fault shared by encoder and decoder cannot hide.
TEST(ActivityScript, EncodesDocumentedRecords)
{
    // Five events over three dates: two on the first, then one new date reached by a date record
    // and another by a full stamp, so both forms of date change appear in the expected bytes.
    const std::vector<ActivityEvent> events = {
        {QDateTime(QDate(2017, 3, 7), QTime(14, 30, 5)), EventKind::Hoff},
        {QDateTime(QDate(2017, 3, 7), QTime(15, 0, 0)), EventKind::Hon},
        {QDateTime(QDate(2017, 3, 8), QTime(7, 0, 0)), EventKind::HLinOn}, // first change: date record
        {QDateTime(QDate(2017, 3, 9), QTime(6, 15, 0)), EventKind::Hon},   // second change: full stamp
        {QDateTime(QDate(2017, 3, 9), QTime(23, 59, 59)), EventKind::HLinOff},
    };
    const QByteArray expected = QByteArray::fromHex("051e0e07030091"
                                                    "0000cf"
                                                    "08030091"
                                                    "0000e7"
                                                    "000f06090300d1"
                                                    "3b3bb7");
    // Compared as hex strings so a failure prints readable bytes on both sides.
    EXPECT_EQ(encodeLoggerRecords(events).toHex().toStdString(), expected.toHex().toStdString());
}

TEST(ActivityScript, DecodingGivesBackTheScript)
{
    // Four seeds give four scripts; SCOPED_TRACE tags any failure with the seed that produced it.
    for (uint32_t seed : {1u, 7u, 42u, 2024u}) {
        SCOPED_TRACE(seed);
        // Ten days from the Monday, with no starting state given.
        const auto script = makeActivityScript(kMonday, 10, seed);
        const QByteArray bytes = encodeLoggerRecords(script);
        const auto decoded = decodeFresh(bytes);

        std::vector<std::string> got;
        for (const auto &e : decoded)
            got.push_back(line(e.kind, e.time, e.date));
        EXPECT_EQ(got, scriptLines(script));
        ASSERT_FALSE(decoded.empty());
        // The last event must end on the final byte, so the encoder leaves no partial record and
        // the decoder consumes the whole image.
        EXPECT_EQ(decoded.back().endOffset, bytes.size() - 1);

        // Every form occurs, nothing else does, and the first event is fully stamped.
        const auto lengths = recordLengths(bytes);
        // Every record is 3, 4 or 7 bytes long and all three lengths occur; a -1 from an
        // unfinished tail would break this set comparison.
        EXPECT_EQ(std::set<int>(lengths.begin(), lengths.end()), (std::set<int>{3, 4, 7}));
        // Seven bytes is the full stamp's length, so the first record carries one.
        EXPECT_EQ(lengths.front(), 7);
    }
}

// Power and machine states follow each other as on a real floor, days are
// closed off, and the seed alone decides the script.
TEST(ActivityScript, ScriptIsPlausibleAndSeeded)
{
    // Starting on a Wednesday, eight days reach the next Wednesday and include one Sunday.
    const QDateTime start(QDate(2017, 3, 8), QTime(13, 0)); // a Wednesday afternoon
    const int days = 8;
    const auto script = makeActivityScript(start, days, 5);
    // The same seed twice gives identical lines; a different seed must give different ones.
    EXPECT_EQ(scriptLines(script), scriptLines(makeActivityScript(start, days, 5)));
    EXPECT_NE(scriptLines(script), scriptLines(makeActivityScript(start, days, 6)));

    std::set<QDate> workedDays;
    // powered follows HLinOn and HLinOff, running follows Hon and Hoff; both start false, so the
    // script must begin with the unit off.
    bool powered = false, running = false;
    QDateTime last = start;
    std::set<EventKind> kinds;
    for (const auto &e : script) {
        SCOPED_TRACE(line(e.kind, e.at.time().toString("hh:mm:ss"), e.at.date().toString("dd/MM/yyyy")));
        // Times rise strictly: no two events share an instant, and none is at or before the start.
        ASSERT_GT(e.at, last);
        last = e.at;
        // Power-on is allowed only while off; every other kind needs power.
        if (e.kind == EventKind::HLinOn) {
            ASSERT_FALSE(powered);
            powered = true;
        } else {
            ASSERT_TRUE(powered);
            switch (e.kind) {
            case EventKind::Hon:
                ASSERT_FALSE(running);
                running = true;
                break;
            case EventKind::Hoff:
                ASSERT_TRUE(running);
                running = false;
                break;
            // Power can go off only once the machine has stopped.
            case EventKind::HLinOff:
                ASSERT_FALSE(running);
                powered = false;
                break;
            default:
                break;
            }
        }
        // Only HLinOff leaves powered false after an event, so workedDays collects the dates of
        // power-offs.
        if (!powered)
            workedDays.insert(e.at.date()); // a day counts once the unit is off again
        kinds.insert(e.kind);
    }
    // The script ends with the unit off, having used all four kinds.
    EXPECT_FALSE(powered);
    EXPECT_EQ(kinds.size(), 4u);
    // The last event comes before midnight at the end of the eighth day.
    EXPECT_LT(last, QDateTime(start.date().addDays(days), QTime(0, 0)));
    // Wednesday afternoon to the next Wednesday, Sunday idle.
    EXPECT_EQ(workedDays, (std::set<QDate>{QDate(2017, 3, 8), QDate(2017, 3, 9), QDate(2017, 3, 10), QDate(2017, 3, 11),
                                           QDate(2017, 3, 13), QDate(2017, 3, 14), QDate(2017, 3, 15)}));
}

// A script that continues another starts in the machine's state there: the
// kinds follow each other as on the floor across the join, nothing happens at
// or before it, and a unit found powered out of hours is switched off soon.
TEST(ActivityScript, ContinuesFromTheMachinesState)
{
    // Adding 3 and 4 days to this Wednesday gives the Saturday and the Sunday.
    const QDate wednesday(2017, 3, 8);
    // Three starting states, three days, three times and three seeds make 81 three-day scripts;
    // the state "off but working" is not tried.
    for (const ActivityState state :
         {ActivityState{false, false}, ActivityState{true, false}, ActivityState{true, true}})
        for (const int day : {0, 3, 4}) // Wednesday, Saturday, Sunday
            for (const QTime time : {QTime(3, 0), QTime(10, 15, 30), QTime(23, 50)})
                for (const uint32_t seed : {1u, 2u, 3u}) {
                    const QDateTime start(wednesday.addDays(day), time);
                    SCOPED_TRACE(start.toString().toStdString() + (state.powered ? " powered" : " off")
                                 + (state.working ? " working" : "") + " seed " + std::to_string(seed));
                    // The fourth argument is the state the script continues from.
                    const auto script = makeActivityScript(start, 3, seed, state);
                    ASSERT_FALSE(script.empty());
                    // The replay starts from the given state, so a first HLinOn on a powered unit
                    // fails.
                    bool powered = state.powered, running = state.working;
                    QDateTime last = start;
                    for (const auto &e : script) {
                        ASSERT_GT(e.at, last);
                        last = e.at;
                        switch (e.kind) {
                        case EventKind::HLinOn:
                            ASSERT_FALSE(powered);
                            powered = true;
                            break;
                        case EventKind::Hon:
                            ASSERT_TRUE(powered && !running);
                            running = true;
                            break;
                        case EventKind::Hoff:
                            ASSERT_TRUE(running);
                            running = false;
                            break;
                        case EventKind::HLinOff:
                            ASSERT_TRUE(powered && !running);
                            powered = false;
                            break;
                        }
                    }
                    // stateAfter must agree with this replay on the final power and working flags.
                    EXPECT_EQ(stateAfter(state, script), (ActivityState{powered, running}));
                    // With the times tried, 03:00 and 23:50 count as out of hours on any day, and
                    // every time counts on Sunday.
                    const bool outOfHours = day == 4 || time < QTime(6, 0) || time > QTime(23, 30);
                    if (state.powered && outOfHours) {
                        const auto off = std::find_if(script.begin(), script.end(), [](const ActivityEvent &e) {
                            return e.kind == EventKind::HLinOff;
                        });
                        ASSERT_NE(off, script.end());
                        // The first power-off comes at most 1200 s (20 minutes) after the start;
                        // if the machine was working, the replay above already required a Hoff
                        // before it.
                        EXPECT_LE(start.secsTo(off->at), 20 * 60);
                    }
                }
}

} // namespace
} // namespace qm::sim
