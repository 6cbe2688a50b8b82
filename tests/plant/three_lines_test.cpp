// A plant: three lines of eight units collected at the same time into one
// PostgreSQL database, and the server stopped while every line is in the
// middle of its run. Every event is stored exactly once per line, and each
// line's figures equal those of the same events collected on a single PC into
// its SQLite file. These tests stop the server, so they run alone.

#include "core/analytics/result_csv.h"
#include "core/analytics/results.h"
#include "core/collect/collection.h"
#include "sim/activity_script.h"
#include "support/sim_station.h"
#include "support/stored_events.h"
#include "support/test_database.h"

#include <barrier>
#include <thread>

namespace qm::test {
namespace {

constexpr int kUnits = 8;
const QDateTime kStart(QDate(2017, 2, 20), QTime(0, 0));
const QString kFrom = QStringLiteral("01/02/2017");
const QString kTo = QStringLiteral("05/03/2017");

struct Line {
    QString name;
    std::map<int, std::vector<sim::ActivityEvent>> scripts;
    std::unique_ptr<SimStation> sim;
    CollectionReport first, second;
    std::vector<std::string> stored;
    QByteArray figures;
};

void giveEvents(SimStation &sim, const std::map<int, std::vector<sim::ActivityEvent>> &scripts)
{
    for (const auto &[address, script] : scripts)
        sim.network.unit(address)->logger = sim::encodeLoggerRecords(script);
    sim.select({1, 2, 3, 4, 5, 6, 7, 8});
}

std::vector<std::string> expected(const Line &l)
{
    std::vector<std::string> out;
    for (const auto &[address, script] : l.scripts)
        appendScriptEvents(out, address, script);
    std::sort(out.begin(), out.end());
    return out;
}

TEST(Plant, ThreeLinesAtOnceWithTheServerStoppedStoreEveryEventOnce)
{
    TestDatabase db(Backend::PostgreSQL);
    QM_REQUIRE_DATABASE(db);
    if (qEnvironmentVariable("QM_TEST_PG_STOP").isEmpty())
        GTEST_SKIP() << "no way to stop the test server (QM_TEST_PG_STOP)";

    std::array<Line, 3> lines;
    const char *const names[] = {"Prensas", "Tornos", "Solda"};
    for (int i = 0; i < 3; ++i) {
        Line &l = lines[size_t(i)];
        l.name = QString::fromLatin1(names[i]);
        for (int a = 1; a <= kUnits; ++a)
            l.scripts[a] = sim::makeActivityScript(kStart, 10, uint32_t(1000 * (i + 1) + a));
        l.sim = std::make_unique<SimStation>(kUnits);
        l.sim->station.config.databasePath = db.path();
        l.sim->station.setLine(l.name);
        giveEvents(*l.sim, l.scripts);
    }

    // Every line waits at its fourth unit's commit until all three are there;
    // then the server goes down under them, and up again before the next run.
    bool stopped = false, started = false;
    std::barrier atFourthUnit(3, [&]() noexcept { stopped = runServerCommand("QM_TEST_PG_STOP"); });
    std::barrier beforeNextRun(3, [&]() noexcept { started = runServerCommand("QM_TEST_PG_START"); });
    auto work = [&](Line &l) {
        Station &s = l.sim->station;
        int commits = 0;
        s.events.commitHook = [&](bool committed) {
            if (!committed && ++commits == 4)
                atFourthUnit.arrive_and_wait();
        };
        l.first = Button3Click(s);
        s.events.commitHook = nullptr;
        beforeNextRun.arrive_and_wait();
        l.second = Button3Click(s);
        l.stored = storedEvents(s);
        l.figures = comparisonCsv(btResultFaixaClick(s, kFrom, kTo));
        // The connections belong to this thread.
        s.events.close();
        s.db.close();
    };
    std::vector<std::thread> threads;
    for (Line &l : lines)
        threads.emplace_back(work, std::ref(l));
    for (auto &t : threads)
        t.join();
    ASSERT_TRUE(stopped);
    ASSERT_TRUE(started);

    for (Line &l : lines) {
        SCOPED_TRACE(l.name.toStdString());
        // The first run stored three units, lost the fourth's commit with the
        // server, and kept the rest in their units.
        ASSERT_EQ(l.first.units.size(), size_t(kUnits));
        for (int u = 0; u < 3; ++u)
            EXPECT_EQ(l.first.units[size_t(u)].result, UnitResult::Collected);
        EXPECT_EQ(l.first.units[3].result, UnitResult::NotStored);
        EXPECT_TRUE(l.second.ok());
        for (int a = 1; a <= kUnits; ++a)
            EXPECT_TRUE(l.sim->network.unit(a)->logger.isEmpty()) << "unit " << a;
        EXPECT_EQ(l.stored, expected(l));

        // The same events on a single PC, into its SQLite file.
        SimStation single(kUnits);
        giveEvents(single, l.scripts);
        ASSERT_TRUE(Button3Click(single.station).ok());
        const QByteArray figures = comparisonCsv(btResultFaixaClick(single.station, kFrom, kTo));
        EXPECT_EQ(l.figures.toStdString(), figures.toStdString());
        EXPECT_EQ(QString::fromUtf8(figures).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).size(), kUnits + 1);
    }
}

} // namespace
} // namespace qm::test
