/*
 * Tests the bus scan. ScanUnits asks each address in a range, reports progress through a callback
 * and returns the hits. It tells a real answer from a garbled reply, which marks two units on one
 * address. missingFromList and addFoundMachines add units found beyond the machine list to that
 * list, and btProcurarClick runs the scan, shows the hits and offers to add the missing units.
 * Time is the simulated clock's, so the scan's duration can be bounded closely by the reply waits.
 */
#include "core/device/scan_ops.h"
#include "support/sim_station.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

using test::SimStation;

// Units at 1, 5 and 200, and two units sharing address 7.
TEST(Scan, FindsEveryUnitAndNamesTheSharedAddress)
{
    SimStation t(0);
    // Two units share address 7, so their replies collide.
    for (int a : {1, 5, 7, 7, 200})
        t.network.addUnit(uint8_t(a));
    std::vector<int> asked;
    const int64_t start = t.clock.nowUs();
    // The callback gets the address, a middle value ignored here, and the total.
    const ScanResult r = ScanUnits(t.station, 1, 247, [&](int address, int, int total) {
        EXPECT_EQ(total, 247);
        asked.push_back(address);
    });
    const int64_t tookUs = t.clock.nowUs() - start;

    EXPECT_EQ(r.asked, 247);
    EXPECT_FALSE(r.portFailed);
    // Four hits: the two units at 7 make a single collision hit.
    ASSERT_EQ(r.hits.size(), 4u);
    const std::pair<int, ScanHit::Kind> expected[] = {{1, ScanHit::Kind::Answered},
                                                      {5, ScanHit::Kind::Answered},
                                                      {7, ScanHit::Kind::Collision},
                                                      {200, ScanHit::Kind::Answered}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(r.hits[i].address, expected[i].first);
        EXPECT_EQ(r.hits[i].kind, expected[i].second);
    }
    EXPECT_EQ(describeHit(r.hits[2]), "7: resposta com CRC errado - duas unidades no mesmo endereco?");
    // Unit 5's clock at the current simulated time; the hit's clock text must hold that date.
    const QDateTime unitTime = t.network.unit(5)->clockAt(t.clock.wallTime());
    EXPECT_TRUE(describeHit(r.hits[1]).startsWith("5: respondeu, relogio ")) << describeHit(r.hits[1]).toStdString();
    EXPECT_TRUE(r.hits[1].clock.contains(unitTime.toString("dd/MM/yyyy"))) << r.hits[1].clock.toStdString();

    // Progress reaches every address, in order, then the end.
    ASSERT_EQ(asked.size(), 248u);
    for (int a = 1; a <= 247; ++a)
        EXPECT_EQ(asked[size_t(a - 1)], a);

    // Only the silent addresses cost the reply wait: 243 of them at 100 ms, plus
    // the line time of the requests and of the four answers.
    const int64_t silentWaitUs = 243 * 100000LL;
    EXPECT_GE(tookUs, silentWaitUs);
    // The upper bound allows up to 15 ms of line time per request.
    EXPECT_LT(tookUs, silentWaitUs + 247 * 15000LL) << tookUs;
    // Reports the simulated duration in milliseconds as a test property.
    RecordProperty("scan_virtual_ms", int(tookUs / 1000));
    EXPECT_EQ(t.text("Label1"), "Servos encontrados");
    EXPECT_EQ(t.text("Edit1"), "4");
}

TEST(Scan, AddsTheFoundUnitsBeyondTheList)
{
    SimStation t(0);
    t.network.addUnit(2);
    t.network.addUnit(12);
    const int listed = t.station.machines.count();
    // Address 12 lies beyond the list, so it counts as missing.
    ASSERT_LT(listed, 12);
    const ScanResult r = ScanUnits(t.station, 1, 15);
    const std::vector<uint8_t> missing = missingFromList(t.station, r);
    // Unit 2 is already in the list, so only 12 is returned.
    ASSERT_EQ(missing, std::vector<uint8_t>{12});
    // The database and machine table must be open before machines are added.
    ASSERT_TRUE(t.station.db.open(t.station.dir.databasePath()) && t.station.db.openMachineTable());
    ASSERT_TRUE(addFoundMachines(t.station, missing));
    // The list grows to 13 entries, so index 12 exists, and the gap from the old end is filled
    // with "Livre N" names.
    EXPECT_EQ(t.station.machines.count(), 13);
    EXPECT_EQ(t.station.machines.name(12), "Servo 12");
    EXPECT_EQ(t.station.machines.name(listed), QStringLiteral("Livre %1").arg(listed));
    // Adding found machines shows no dialog.
    EXPECT_TRUE(t.op.shown.empty());
}

TEST(Scan, ProcurarServosShowsWhatAnsweredAndOffersTheMissing)
{
    SimStation t(0);
    t.network.addUnit(1);
    t.network.addUnit(30);
    ASSERT_TRUE(t.station.db.open(t.station.dir.databasePath()) && t.station.db.openMachineTable());
    // Yes to the offer to add the missing unit.
    t.op.answers = {Answer::Yes};
    const ScanResult r = btProcurarClick(t.station);
    ASSERT_EQ(r.hits.size(), 2u);
    ASSERT_EQ(t.op.shown.size(), 2u);
    // Each hit takes one line, followed by the count answered out of 247.
    EXPECT_EQ(t.op.shown[0].text, describeHit(r.hits[0]) + "\n" + describeHit(r.hits[1])
                                      + "\n2 endereco(s) responderam de 247 perguntados");
    EXPECT_EQ(t.op.shown[1].text, "Acrescentar na lista de maquinas os servos encontrados fora dela: 30 ?");
    // Unit 30 is added, so the list grows to 31 entries.
    EXPECT_EQ(t.station.machines.count(), 31);
    EXPECT_EQ(t.station.machines.name(30), "Servo 30");
}

} // namespace
} // namespace qm
