/*
 * Tests the hour meter. btLeHorimClick reads a 30-byte block from one unit. parseHourMeterBlock
 * splits it into counts and hour/minute/second times, and formatHourMeterTime shows each time as
 * H:MM:SS or as hundredths of an hour. With a database open, each reading is added into the unit's
 * maintenance totals. btRstHorimClick asks for confirmation, reads once more so the hours count,
 * writes the reset, then zeroes the previous readings and stamps the reset time in the machine
 * table. The helpers collect the screen fields, freeze a simulated unit's meter and build a
 * database with units 1 to 3 enrolled.
 */
#include "core/common/regional.h"
#include "core/device/hour_meter_ops.h"
#include "core/device/hour_totals.h"
#include "core/device/logger_ops.h"
#include "core/link/modbus_codec.h"
#include "core/store/tables.h"
#include "support/qt_print.h"
#include "support/port_reason.h"
#include "support/sim_station.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

using test::hex;
using test::SimStation;
using Action = sim::ExchangeFault::Action;

QStringList statusLines(const SimStation &t)
{
    QStringList out;
    for (int i = 1; i <= 3; ++i)
        out << t.station.view.text(QStringLiteral("Label%1").arg(i)) + " | "
                   + t.station.view.text(QStringLiteral("Edit%1").arg(i));
    return out;
}

// The three time captions with their values, then Edit9 and Edit10, in screen order.
QStringList timeFields(const SimStation &t)
{
    QStringList out;
    for (const char *n : {"Label10", "Edit6", "Label11", "Edit7", "Label12", "Edit8", "Edit9", "Edit10"})
        out << t.text(n);
    return out;
}

// Converts h:m:s into seconds, e.g. hms(1, 2, 3) is 3723.
int64_t hms(int h, int m, int s) { return int64_t(h) * 3600 + m * 60 + s; }

// A unit whose hour meter holds still at `h`.
void holdHourMeter(SimStation &t, uint8_t address, const sim::HourMeterState &h)
{
    sim::SimUnit *u = t.network.unit(address);
    // A stopped meter keeps later readings at h, however far the simulated clock moves.
    u->hourMeterRunning = false;
    u->setHourMeter(h, t.clock.wallTime());
}

// A station with its database open, units 1 to 3 enrolled for maintenance.
struct DbStation : SimStation {
    DbStation()
    {
        // The maintenance and machine tables both need the open database, so a failure here is
        // reported before any test body runs.
        EXPECT_TRUE(station.db.open(station.dir.databasePath()) && station.db.openMachineTable());
        MaintenanceTables m(station.db);
        MachineTable g(station.db);
        for (int a = 1; a <= 3; ++a) {
            EXPECT_TRUE(m.enroll(a, station.machines.name(a)));
            EXPECT_TRUE(g.put(a, station.machines.name(a)));
        }
    }
    // A missing row comes back as a default MaintenanceUnit, so a missing row shows up as wrong
    // totals, not as a crash.
    MaintenanceUnit row(int a) { return MaintenanceTables(station.db).unit(a).value_or(MaintenanceUnit{}); }
    void setRow(const MaintenanceUnit &u) { EXPECT_TRUE(MaintenanceTables(station.db).saveTotals(u)); }
};

TEST(HourMeterBlock, FieldsAtTheirOffsetsHighByteFirst)
{
    // Each field with bytes of its own, so a field read from a neighbour's place shows.
    const QByteArray data = hex("00 01 02 03"   // energized count
                                "00 00 01 2C 3B 3A" // energized 300 h 59 min 58 s
                                "DE AD BE EF"   // not used
                                "00 00 00 07 03 04" // stopped 7 h 3 min 4 s
                                "00 11 22 33"   // on count
                                "FF FF FF FF 05 06"); // worked -1 h 5 min 6 s (signed)
    // Six fields in 30 bytes: a 4-byte count, a 6-byte time, 4 unused bytes, a time, a count and a
    // time. Each time is 4 bytes of hours, then one byte for minutes and one for seconds.
    ASSERT_EQ(data.size(), 30);
    const HourMeterBlock b = parseHourMeterBlock(reinterpret_cast<const uint8_t *>(data.constData()));
    EXPECT_EQ(b.energizedCount, 0x00010203);
    EXPECT_EQ(b.energized.hours, 300);
    EXPECT_EQ(b.energized.minutes, 59);
    EXPECT_EQ(b.energized.seconds, 58);
    EXPECT_EQ(b.stopped.hours, 7);
    EXPECT_EQ(b.stopped.minutes, 3);
    EXPECT_EQ(b.stopped.seconds, 4);
    EXPECT_EQ(b.onCount, 0x00112233);
    // Worked hours are read as signed, so FF FF FF FF gives -1.
    EXPECT_EQ(b.worked.hours, -1);
    EXPECT_EQ(b.worked.minutes, 5);
    EXPECT_EQ(b.worked.seconds, 6);
}

TEST(HourMeterBlock, TimesAsShown)
{
    struct Case {
        HourMeterTime t;
        const char *hms, *hundredths;
    } cases[] = {
        {{12, 59, 59}, "12:59:59", "12,99"}, {{0, 0, 35}, "0:00:35", "0,00"}, {{5, 30, 0}, "5:30:00", "5,50"},
        {{5, 3, 7}, "5:03:07", "5,05"},      {{1234, 0, 36}, "1234:00:36", "1234,01"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(formatHourMeterTime(c.t, false), QString::fromLatin1(c.hms));
        EXPECT_EQ(formatHourMeterTime(c.t, true), QString::fromLatin1(c.hundredths));
    }
}

TEST(HourMeterRead, ShowsTheBlockOfTheUnitInBothFormats)
{
    for (Timing timing : {Timing::Adaptive, Timing::Fixed}) {
        SCOPED_TRACE(timing == Timing::Fixed ? "fixed" : "adaptive");
        SimStation t(3, timing);
        ASSERT_TRUE(t.station.db.open(t.station.dir.databasePath()));
        // The first three values are the worked, stopped and energized times that Edit6, Edit7 and
        // Edit8 show.
        holdHourMeter(t, 2, {hms(12, 59, 59), hms(1, 2, 3), hms(14, 2, 2), 70000, 3, 9});
        t.select({2});
        // Flags of an earlier exchange do not make this read fail.
        t.station.link.CommErrorFlags = commflag::NoResponse;
        // A port just opened is drained once before its first request; the
        // time below is the read's own.
        ASSERT_TRUE(t.station.link.openPort());
        ASSERT_EQ(t.station.link.drainLine(), 0);
        const int64_t before = t.clock.nowUs();
        EXPECT_TRUE(btLeHorimClick(t.station));
        const int64_t took = t.clock.nowUs() - before;
        const auto frames = t.takeFrames();
        ASSERT_EQ(frames.size(), 1u);
        // A read request addressed to unit 2 for register 14.
        EXPECT_EQ(frames[0], hex("02 03 00 0E 00 02 A5 FB"));
        EXPECT_EQ(timeFields(t), (QStringList{"H:M:S Trabalho", "12:59:59", "H:M:S Parado", "1:02:03",
                                              "H:M:S Energizado", "14:02:02", "70000", "3"}));
        // The 35 bytes are the 30-byte block plus address, function, byte count and the 2-byte
        // CRC.
        EXPECT_EQ(statusLines(t).mid(0, 2), (QStringList{"Qtd Bytes Rx = | 35", "Servo disse | Horimetro"}));
        EXPECT_FALSE(t.station.device.HourMeterRxFailed);
        EXPECT_TRUE(t.logLines().isEmpty());
        EXPECT_TRUE(t.op.shown.empty());
        // The 35-byte reply ends the wait: 35 characters at 9600 baud are 40 ms,
        // well below the 150 ms the read waits at most.
        if (timing == Timing::Adaptive)
            EXPECT_LT(took, 100000);
        else
            EXPECT_GE(took, 210000);

        // "1/100 h" reads again and shows hundredths with a fixed comma.
        EXPECT_TRUE(CheckBox2Change(t.station, true));
        EXPECT_EQ(t.takeFrames().size(), 1u);
        // 1:02:03 is 123 s past the hour, and 123 / 36 truncated gives 1,03; 14:02:02 likewise
        // gives 14,03.
        EXPECT_EQ(timeFields(t), (QStringList{"1/100 Trabalho", "12,99", "1/100 Parado", "1,03", "1/100 Energizado",
                                              "14,03", "70000", "3"}));
    }
}

TEST(HourMeterRead, AFailedReadShowsZeroTimesAndKeepsTheLastReading)
{
    struct Case {
        const char *name;
        std::function<void(sim::SimUnit &)> fault;
        QStringList status;
        QStringList log; // kinds of log lines
    };
    // The byte count shows what arrived: nothing, a full 35-byte reply with a bad CRC, 4 bytes, or
    // a 5-byte exception reply. A silent unit logs no answer, a 4-byte reply logs both kinds, and
    // a refused read logs nothing.
    const std::vector<Case> cases = {
        {"silent", [](sim::SimUnit &u) { u.faults.silent = true; },
         {"Qtd Bytes Rx = | 0", "Servo disse | Horimetro Nao Responde"}, {"Nao responde ou esta desligada"}},
        {"bad CRC", [](sim::SimUnit &u) { u.faults.badCrc = true; },
         {"Qtd Bytes Rx = | 35", "Servo disse | Horimetro"}, {"Erro de CRC"}},
        {"four bytes", [](sim::SimUnit &u) { u.faults.shortReply = 4; },
         {"Qtd Bytes Rx = | 4", "Servo disse | Horimetro"}, {"Nao responde ou esta desligada", "Erro de CRC"}},
        {"refused", [](sim::SimUnit &u) { u.exchangeFaults.push_back({3, 14, 14, Action::Exception, 1}); },
         {"Qtd Bytes Rx = | 5", "Servo disse | Horimetro"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SimStation t;
        holdHourMeter(t, 1, {hms(2, 0, 0), 0, 0, 1, 1, 0});
        t.select({1});
        // A first good read gives the earlier reading that the failure must keep.
        ASSERT_TRUE(btLeHorimClick(t.station));
        const HourMeterBlock before = t.station.device.HourMeterReading;
        // teData is filled here so the test can see the failed read clear it.
        t.station.view.setText(QStringLiteral("teData"), QStringLiteral("x"));
        c.fault(*t.network.unit(1));
        EXPECT_FALSE(btLeHorimClick(t.station));
        EXPECT_EQ(t.station.device.HourMeterReading.worked.hours, before.worked.hours);
        EXPECT_TRUE(t.station.device.HourMeterRxFailed);
        EXPECT_EQ(t.station.link.CommErrorFlags, 0);
        // All three time fields fall to 00:00:00, while HourMeterReading keeps the earlier values.
        EXPECT_EQ(t.text("Edit6") + t.text("Edit7") + t.text("Edit8"), "00:00:0000:00:0000:00:00");
        EXPECT_EQ(t.text("teData"), "");
        EXPECT_EQ(statusLines(t).mid(0, 2), c.status);
        QStringList kinds;
        const QString when = regionalDateTime(t.clock.wallTime());
        for (const QString &line : t.logLines())
            kinds << line.mid(QStringLiteral("Servo Prensa 1 ").size()).chopped(when.size() + 1);
        EXPECT_EQ(kinds, c.log);
    }
}

TEST(HourMeterRead, Refusals)
{
    SimStation t;
    EXPECT_FALSE(btLeHorimClick(t.station));
    t.select({0});
    EXPECT_FALSE(btLeHorimClick(t.station));
    // Nothing selected gives W26; address 0 gives W27; neither sends a frame.
    EXPECT_EQ(t.op.messages(), (QStringList{kW26, kW27}));
    EXPECT_TRUE(t.takeFrames().empty());

    t.bus.failOpen = true;
    t.select({1});
    EXPECT_FALSE(btLeHorimClick(t.station));
    // With the port failing to open, the last message is E028 with its reason.
    EXPECT_EQ(t.op.messages().last(), test::withReason(kE028));
}

TEST(HourMeterRead, UpdatesTheTotalsAndShowsTheLastResetTime)
{
    DbStation t;
    holdHourMeter(t, 2, {hms(12, 0, 0), hms(1, 30, 0), hms(13, 30, 0), 1, 1, 0});
    MaintenanceUnit u = t.row(2);
    u.TotOn = 100.0;
    u.PrevOn = 10.0;
    t.setRow(u);
    const QDateTime reset(QDate(2017, 3, 1), QTime(7, 15, 0));
    ASSERT_TRUE(MachineTable(t.station.db).setParcReset(2, reset));
    t.select({2});
    EXPECT_TRUE(btLeHorimClick(t.station));
    // TotOn grows by the worked hours less PrevOn: 100 + (12 - 10) = 102, and PrevOn becomes 12.
    // The stopped 1.5 h and energized 13.5 h go into TotOff and TotLin from zero.
    EXPECT_EQ(t.text("edTotOn"), "102");
    EXPECT_EQ(t.text("edTotOff"), "1" + QString(regionalDecimalPoint()) + "5");
    EXPECT_EQ(t.text("edTotLin"), "13" + QString(regionalDecimalPoint()) + "5");
    EXPECT_EQ(t.row(2).TotOn, 102.0);
    EXPECT_EQ(t.row(2).PrevOn, 12.0);
    // teData shows the machine table's last reset time in regional form.
    EXPECT_EQ(t.text("teData"), regionalDateTime(reset));
}

TEST(HourMeterReset, OneUnitConfirmedStartsItsCountAgain)
{
    DbStation t;
    holdHourMeter(t, 2, {hms(12, 0, 0), hms(1, 0, 0), hms(13, 0, 0), 5, 2, 4});
    t.select({2});
    t.op.answers = {Answer::Yes};
    EXPECT_TRUE(btRstHorimClick(t.station));
    ASSERT_EQ(t.op.shown.size(), 1u);
    EXPECT_EQ(t.op.shown[0].text, "Deletar Horimetro, do servo com endereco 2 ?");
    // The confirmation is shown with abandoning as its default.
    EXPECT_TRUE(t.op.shown[0].abandonByDefault);
    const auto frames = t.takeFrames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], hex("02 03 00 0E 00 02 A5 FB"));
    // The reset read comes first, then the write to register 14 of unit 2.
    EXPECT_EQ(frames[1], hex("02 10 00 0E 00 01 02 B8 E9"));
    EXPECT_EQ(t.network.unit(2)->hourMeterAt(t.clock.wallTime()), sim::HourMeterState{});
    EXPECT_EQ(statusLines(t),
              (QStringList{"Reset Horimetro = | Tx Rx OK", "Datalogger = | Horimetros Reinicializados",
                           "Enderecos Selecionados |  "}));
    // The hours up to the reset were added; the next update counts from zero.
    const MaintenanceUnit u = t.row(2);
    // Totals start from zero plus the reading taken just before the reset: worked 12 h, energized
    // 13 h.
    EXPECT_EQ(u.TotOn, 12.0);
    EXPECT_EQ(u.TotLin, 13.0);
    EXPECT_EQ(u.PrevOn, 0.0);
    EXPECT_EQ(u.PrevOff, 0.0);
    EXPECT_EQ(u.PrevLin, 0.0);
    const auto g = MachineTable(t.station.db).find(2);
    ASSERT_TRUE(g);
    // The machine row's ParcReset carries the wall time of the reset.
    EXPECT_EQ(g->ParcReset.toString(), t.clock.wallTime().toString(Qt::ISODate));
    EXPECT_EQ(t.text("teData"), regionalDateTime(t.clock.wallTime()));
}

TEST(HourMeterReset, ToAllUnitsZeroesEveryPreviousReadingAndNothingIsLostOrNegative)
{
    DbStation t;
    for (int a = 1; a <= 3; ++a) {
        holdHourMeter(t, uint8_t(a), {hms(10, 0, 0), hms(2, 0, 0), hms(12, 0, 0), 1, 1, 0});
        MaintenanceUnit u = t.row(a);
        u.TotOn = 50.25;
        u.PrevOn = 10.0;
        u.TotOff = 4.0;
        u.PrevOff = 2.0;
        u.TotLin = 60.0;
        u.PrevLin = 12.0;
        t.setRow(u);
    }
    t.select({0});
    // Broadcast needs two confirmations: the all-units question, then the address-0 question.
    t.op.answers = {Answer::Yes, Answer::Yes};
    EXPECT_TRUE(btRstHorimClick(t.station));
    ASSERT_EQ(t.op.shown.size(), 2u);
    EXPECT_EQ(t.op.shown[0].text, kResetAllHourMetersQuestion);
    EXPECT_EQ(t.op.shown[1].text, "Deletar Horimetro, do servo com endereco 0 ?");
    const auto frames = t.takeFrames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], hex("00 03 00 0E 00 02 A4 19"));
    EXPECT_EQ(frames[1], hex("00 10 00 0E 00 01 02 9B 29"));
    // The same read and write go to address 0. No unit answers a broadcast read, so no reading is
    // added and TotOn stays at 50.25.
    EXPECT_EQ(statusLines(t).mid(0, 2), (QStringList{"Qtd Bytes Rx = | 0", "Servo disse | Nao Responde"}));
    for (int a = 1; a <= 3; ++a) {
        EXPECT_EQ(t.network.unit(uint8_t(a))->hourMeterAt(t.clock.wallTime()), sim::HourMeterState{});
        const MaintenanceUnit u = t.row(a);
        // Each unit's three previous readings are zero after the broadcast reset.
        EXPECT_EQ(u.PrevOn + u.PrevOff + u.PrevLin, 0.0);
        EXPECT_EQ(u.TotOn, 50.25);
    }
    // Every machine row carries the reset time, and a row for address 0 was added.
    QStringList resets, expected;
    MachineTable(t.station.db).forEach([&](const MachineRow &r) {
        resets << QString::number(r.Endereco) + " " + r.NomeServo + " " + r.ParcReset.toString();
    });
    const QString now = t.clock.wallTime().toString(Qt::ISODate);
    // Rows are expected for every address from 0 up to machines.count(), each stamped with the
    // same wall time.
    for (int a = 0; a < t.station.machines.count(); ++a)
        expected << QString::number(a) + " " + t.station.machines.name(a) + " " + now;
    EXPECT_EQ(resets, expected);

    // Updates of two units after the reset add their whole new readings.
    holdHourMeter(t, 1, {hms(0, 30, 0), hms(0, 6, 0), hms(0, 36, 0), 1, 1, 0});
    holdHourMeter(t, 3, {hms(1, 0, 0), 0, hms(1, 0, 0), 1, 1, 0});
    for (int a : {1, 3}) {
        t.select({a});
        EXPECT_TRUE(btLeHorimClick(t.station));
    }
    // With PrevOn at zero the whole new reading is added: 50.25 + 0.5 = 50.75, TotOff 4 + 0.1 and
    // TotLin 60 + 0.6. Unit 2, not read again, keeps 50.25.
    EXPECT_EQ(t.row(1).TotOn, 50.75);
    EXPECT_EQ(t.row(1).TotOff, 4.1);
    EXPECT_EQ(t.row(1).TotLin, 60.6);
    EXPECT_EQ(t.row(3).TotOn, 51.25);
    EXPECT_EQ(t.row(2).TotOn, 50.25);
}

TEST(HourMeterReset, AUnitThatDidNotConfirmKeepsItsRowsAsTheyWere)
{
    DbStation t;
    holdHourMeter(t, 1, {hms(8, 0, 0), 0, hms(8, 0, 0), 1, 1, 0});
    t.select({1});
    // This read sets the Prev values that must survive the failed reset.
    ASSERT_TRUE(btLeHorimClick(t.station));
    const MaintenanceUnit before = t.row(1);
    // The reset write goes unheard, so the unit never confirms it.
    t.network.unit(1)->exchangeFaults.push_back({0x10, 14, 14, Action::NotHeard, 1});
    t.op.answers = {Answer::Yes};
    EXPECT_FALSE(btRstHorimClick(t.station));
    EXPECT_EQ(statusLines(t).mid(0, 2), (QStringList{"Qtd Bytes Rx = | 0", "Servo disse | Nao Responde"}));
    // Without a confirmed write, PrevOn and the null ParcReset stay untouched.
    EXPECT_EQ(t.row(1).PrevOn, before.PrevOn);
    EXPECT_TRUE(MachineTable(t.station.db).find(1)->ParcReset.isNull());
}

TEST(HourMeterReset, AbandonedQuestionsSendNothing)
{
    // No and Cancel both abandon the reset, for a single unit and for broadcast, and no frame is
    // sent.
    for (Answer a : {Answer::No, Answer::Cancel}) {
        SimStation t;
        t.select({0});
        t.op.answers = {a};
        EXPECT_FALSE(btRstHorimClick(t.station));
        t.select({1});
        t.op.answers = {a};
        EXPECT_FALSE(btRstHorimClick(t.station));
        EXPECT_TRUE(t.takeFrames().empty());
    }
    SimStation t;
    EXPECT_FALSE(btRstHorimClick(t.station));
    // With nothing selected the reset is refused with W004 before any question is shown.
    EXPECT_EQ(t.op.messages(), QStringList{kW004});
}

} // namespace
} // namespace qm
