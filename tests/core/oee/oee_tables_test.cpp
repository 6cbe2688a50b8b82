// The production figures' tables on both databases: what is saved is what is
// read back, per line, with who and when kept as UTC.

#include "core/store/oee_rows.h"
#include "support/test_database.h"

#include <QSqlQuery>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace qm::test {
namespace {

class OeeTablesRoundTrip : public OnBothDatabases {};

oee::Shift shiftFrom(const char *name, const char *start, const char *end, const char *days, const char *breaks)
{
    QString error;
    const auto s = oee::makeShift(QString::fromUtf8(name), QString::fromLatin1(start), QString::fromLatin1(end),
                                  QString::fromLatin1(days), QString::fromLatin1(breaks), &error);
    EXPECT_TRUE(s) << error.toStdString();
    return s.value_or(oee::Shift{});
}

TEST_P(OeeTablesRoundTrip, CalendarCyclesRejectsReasonsAndSettings)
{
    TestDatabase base(GetParam());
    QM_REQUIRE_DATABASE(base);
    Database db;
    ASSERT_TRUE(db.open(base.path())) << db.lastError().toStdString();
    db.setLine(QStringLiteral("prensas"));
    OeeTables t(db);

    // Calendar: empty, saved, then replaced whole.
    EXPECT_EQ(t.calendar(), oee::ShiftCalendar{});
    oee::ShiftCalendar c;
    c.shifts = {shiftFrom("Manhã", "06:00", "14:00", "1-6", "09:00-09:15,12:00-12:30"),
                shiftFrom("Noite", "22:00", "06:00", "1-5", "02:00-02:30")};
    c.daysOff = {QDate(2024, 1, 1), QDate(2024, 12, 25)};
    ASSERT_TRUE(t.saveCalendar(c)) << t.lastError().toStdString();
    EXPECT_EQ(t.calendar(), c);
    oee::ShiftCalendar next;
    next.shifts = {shiftFrom("Dia", "00:00", "00:00", "1-7", "")};
    ASSERT_TRUE(t.saveCalendar(next));
    EXPECT_EQ(t.calendar(), next);

    // Ideal cycles: set, changed, cleared; zero or less is no cycle at all.
    ASSERT_TRUE(t.setIdealCycle(1, 12.5));
    ASSERT_TRUE(t.setIdealCycle(2, 30));
    ASSERT_TRUE(t.setIdealCycle(3, 8));
    ASSERT_TRUE(t.setIdealCycle(1, 20.25));
    ASSERT_TRUE(t.setIdealCycle(2, std::nullopt));
    ASSERT_TRUE(t.setIdealCycle(3, 0));
    ASSERT_TRUE(t.setIdealCycle(4, 0));
    EXPECT_EQ(t.idealCycles(), (std::map<int, double>{{1, 20.25}}));

    // Rejects per machine, day and shift, with who and when (an office's
    // clock three hours behind UTC is kept as UTC).
    const QDateTime when(QDate(2024, 1, 2), QTime(9, 30, 15), Qt::UTC);
    const QDateTime office = when.toOffsetFromUtc(-3 * 3600);
    ASSERT_TRUE(t.setRejects(1, QDate(2024, 1, 1), QStringLiteral("Manhã"), 7, QStringLiteral("ana"), office))
        << t.lastError().toStdString();
    ASSERT_TRUE(
        t.setRejects(1, QDate(2024, 1, 1), QStringLiteral("Manhã"), 9, QStringLiteral("rui"), when.addSecs(60)));
    ASSERT_TRUE(t.setRejects(2, QDate(2024, 1, 1), QStringLiteral("Noite"), 3, QStringLiteral("ana"), when));
    ASSERT_TRUE(t.setRejects(2, QDate(2024, 1, 3), QStringLiteral("Noite"), 4, QStringLiteral("ana"), when));
    ASSERT_TRUE(t.setRejects(2, QDate(2024, 1, 5), QStringLiteral("Noite"), 5, QStringLiteral("ana"), when));
    ASSERT_TRUE(t.setRejects(2, QDate(2024, 1, 3), QStringLiteral("Noite"), std::nullopt, QString(), when));
    auto rejectText = [](const std::optional<std::vector<RejectRow>> &rows) {
        std::vector<std::string> out;
        for (const RejectRow &r : rows.value_or(std::vector<RejectRow>{}))
            out.push_back(QStringLiteral("%1 %2 %3 %4 %5 %6")
                              .arg(r.address)
                              .arg(r.day.toString(Qt::ISODate), r.shift)
                              .arg(r.rejects)
                              .arg(r.user, r.whenUtc.toString(Qt::ISODateWithMs))
                              .toStdString());
        return out;
    };
    EXPECT_EQ(rejectText(t.rejects(QDate(2024, 1, 1), QDate(2024, 1, 4))),
              (std::vector<std::string>{"1 2024-01-01 Manhã 9 rui 2024-01-02T09:31:15.000Z",
                                        "2 2024-01-01 Noite 3 ana 2024-01-02T09:30:15.000Z"}));
    ASSERT_TRUE(t.setRejects(2, QDate(2024, 1, 1), QStringLiteral("Noite"), 0, QStringLiteral("rui"), office));
    EXPECT_EQ(rejectText(t.rejects(QDate(2024, 1, 1), QDate(2024, 1, 1))),
              (std::vector<std::string>{"1 2024-01-01 Manhã 9 rui 2024-01-02T09:31:15.000Z",
                                        "2 2024-01-01 Noite 0 rui 2024-01-02T09:30:15.000Z"}));

    // Stop reasons, named by the stop's start on the unit's clock; a reason
    // given again replaces the first, an empty one takes it back.
    const QDateTime stop(QDate(2024, 1, 1), QTime(10, 0, 5), Qt::UTC);
    ASSERT_TRUE(t.setStopReason({1, stop, stop.addSecs(900), QStringLiteral("Setup"), QStringLiteral("ana"), office}))
        << t.lastError().toStdString();
    ASSERT_TRUE(t.setStopReason(
        {1, stop, stop.addSecs(1200), QStringLiteral("Falta de material"), QStringLiteral("rui"), when.addSecs(5)}));
    ASSERT_TRUE(t.setStopReason(
        {2, stop.addSecs(3600), stop.addSecs(4000), QStringLiteral("Outro"), QStringLiteral("ana"), when}));
    ASSERT_TRUE(t.setStopReason({3, stop, stop.addSecs(600), QStringLiteral("Setup"), QStringLiteral("ana"), when}));
    ASSERT_TRUE(t.setStopReason({3, stop, stop.addSecs(600), QString(), QStringLiteral("ana"), when}));
    auto reasonText = [](const std::optional<std::vector<StopReasonRow>> &rows) {
        std::vector<std::string> out;
        for (const StopReasonRow &r : rows.value_or(std::vector<StopReasonRow>{}))
            out.push_back(QStringLiteral("%1 %2 %3 %4 %5 %6")
                              .arg(r.address)
                              .arg(r.start.toString(Qt::ISODate), r.end.toString(Qt::ISODate), r.reason, r.user,
                                   r.whenUtc.toString(Qt::ISODate))
                              .toStdString());
        return out;
    };
    EXPECT_EQ(reasonText(t.stopReasons(stop, stop.addSecs(7200))),
              (std::vector<std::string>{
                  "1 2024-01-01T10:00:05Z 2024-01-01T10:20:05Z Falta de material rui 2024-01-02T09:30:20Z",
                  "2 2024-01-01T11:00:05Z 2024-01-01T11:06:45Z Outro ana 2024-01-02T09:30:15Z"}));
    // [from, to): a stop starting at `to` is not in it.
    EXPECT_EQ(reasonText(t.stopReasons(stop.addSecs(1), stop.addSecs(3600))), std::vector<std::string>{});

    // The reasons' list: the defaults until one is saved.
    EXPECT_EQ(t.reasonList(), kDefaultStopReasons);
    ASSERT_TRUE(t.saveReasonList({QStringLiteral("Troca de ferramenta"), QStringLiteral("Limpeza; geral")}));
    EXPECT_EQ(t.reasonList(), (QStringList{QStringLiteral("Troca de ferramenta"), QStringLiteral("Limpeza; geral")}));

    // The minimum stop: the default until saved; zero is a value.
    EXPECT_EQ(t.minStopSecs(), kDefaultMinStopSecs);
    ASSERT_TRUE(t.saveMinStopSecs(120));
    EXPECT_EQ(t.minStopSecs(), 120);
    ASSERT_TRUE(t.saveMinStopSecs(0));
    EXPECT_EQ(t.minStopSecs(), 0);

    // Another line of the same database sees none of the line's own rows.
    db.setLine(QStringLiteral("tornos"));
    EXPECT_EQ(t.calendar(), oee::ShiftCalendar{});
    EXPECT_EQ(t.idealCycles(), (std::map<int, double>{}));
    EXPECT_EQ(rejectText(t.rejects(QDate(2024, 1, 1), QDate(2024, 1, 5))), std::vector<std::string>{});
    EXPECT_EQ(reasonText(t.stopReasons(stop, stop.addSecs(7200))), std::vector<std::string>{});
}

// A plant that keeps no reasons saves an empty list: it stays empty, and
// does not fall back to the defaults.
TEST_P(OeeTablesRoundTrip, AnEmptyReasonListIsKept)
{
    TestDatabase base(GetParam());
    QM_REQUIRE_DATABASE(base);
    Database db;
    ASSERT_TRUE(db.open(base.path())) << db.lastError().toStdString();
    OeeTables t(db);
    ASSERT_TRUE(t.saveReasonList({QStringLiteral("Setup")}));
    EXPECT_TRUE(t.saveReasonList({})) << t.lastError().toStdString();
    EXPECT_EQ(t.reasonList(), QStringList{});
}

// A plant's server database of the version before (the live readings' table
// there, the production tables not yet) gets them when a PC of this version
// opens it.
TEST(OeeTablesOnServer, ADatabaseOfTheVersionBeforeGetsTheTables)
{
    TestDatabase base(Backend::PostgreSQL);
    QM_REQUIRE_DATABASE(base);
    {
        Database db;
        ASSERT_TRUE(db.open(base.path())) << db.lastError().toStdString();
        QSqlQuery q(db.connection());
        for (const char *table : {"tbTurnos", "tbFolgas", "tbCicloIdeal", "tbRefugos", "tbParadas", "tbAjustes", "tbPecas"})
            ASSERT_TRUE(q.exec(QStringLiteral("DROP TABLE %1").arg(QLatin1String(table)))) << table;
    }
    Database db;
    ASSERT_TRUE(db.open(base.path())) << db.lastError().toStdString();
    OeeTables t(db);
    EXPECT_EQ(t.calendar(), oee::ShiftCalendar{});
    EXPECT_EQ(t.reasonList(), kDefaultStopReasons);
    EXPECT_TRUE(t.writePieceBlocks({{1, 0, 30, 5, QByteArray()}})) << t.lastError().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Db, OeeTablesRoundTrip, testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         backendParamName);

} // namespace
} // namespace qm::test
