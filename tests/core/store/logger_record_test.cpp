// The record table `tbColeta` beside the events: made for files of an earlier
// version, and how records taken over from elsewhere meet one already there.

#include "core/store/event_table.h"
#include "core/settings/work_dir_setup.h"
#include "support/test_database.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace qm {
namespace {

// The columns and indexes of tbColeta, as "name type notnull" and "index unique".
QStringList recordTableShape(EventTable &t)
{
    QStringList out;
    QSqlQuery q(t.connection());
    q.exec(QStringLiteral("PRAGMA table_info(tbColeta)"));
    while (q.next())
        out << q.value(1).toString() + " " + q.value(2).toString() + " " + q.value(3).toString();
    q.exec(QStringLiteral("PRAGMA index_list(tbColeta)"));
    while (q.next())
        out << q.value(1).toString() + " " + q.value(2).toString();
    return out;
}

TEST(LoggerRecordTable, AFileOfAnEarlierVersionGetsItOnOpening)
{
    QTemporaryDir tmp;
    const QString fresh = tmp.filePath(QStringLiteral("fresh.sqlite"));
    const QString old = tmp.filePath(QStringLiteral("old.sqlite"));
    ASSERT_TRUE(Database::createFromSchema(fresh, schemaScript()));
    // The version before lines, and before it the record table: none there.
    ASSERT_TRUE(test::makeEarlierVersionFile(old, QStringLiteral("DROP TABLE tbColeta;")));

    EventTable a, b;
    ASSERT_TRUE(a.open(fresh));
    ASSERT_TRUE(b.open(old));
    EXPECT_EQ(recordTableShape(b), recordTableShape(a));
    EXPECT_EQ(recordTableShape(a),
              (QStringList{"Linha TEXT 1", "Endereco INTEGER 1", "Gravados BLOB 0", "tbColeta_Linha_Endereco 1"}));
    ASSERT_TRUE(b.commit({}, std::nullopt, LoggerRecord{5, QByteArrayLiteral("\x01\x02\x83")}));
    EXPECT_EQ(b.loggerRecord(5).bytes, QByteArrayLiteral("\x01\x02\x83"));
    EXPECT_EQ(b.loggerRecord(6).state, StoredRecord::State::None);
}

struct TakeOverCase {
    const char *name;
    std::optional<QByteArray> there; // the table's record (nullopt: unreadable), or none when empty
    std::optional<QByteArray> taken; // the file's (nullopt: unreadable)
    StoredRecord::State state;
    QByteArray bytes;
};

void PrintTo(const TakeOverCase &c, std::ostream *os)
{
    *os << c.name;
}

class TakingOverRecords : public testing::TestWithParam<std::tuple<test::Backend, TakeOverCase>> {};

TEST_P(TakingOverRecords, KeepWhatTheRowsCanVouchFor)
{
    const TakeOverCase &c = std::get<1>(GetParam());
    test::TestDatabase db(std::get<0>(GetParam()));
    QM_REQUIRE_DATABASE(db);
    EventTable t;
    ASSERT_TRUE(t.open(db.path())) << t.lastError().toStdString();
    if (!c.there) {
        ASSERT_TRUE(t.takeOverRecords({{3, std::nullopt}}));
    } else if (!c.there->isEmpty()) {
        ASSERT_TRUE(t.commit({}, std::nullopt, LoggerRecord{3, *c.there}));
    }
    ASSERT_TRUE(t.commit({}, std::nullopt, LoggerRecord{4, "other unit"}));

    ASSERT_TRUE(t.takeOverRecords({{3, c.taken}}));
    const StoredRecord r = t.loggerRecord(3);
    EXPECT_EQ(r.state, c.state);
    EXPECT_EQ(r.bytes, c.bytes);
    EXPECT_EQ(t.loggerRecord(4).bytes, "other unit");
}

using S = StoredRecord::State;
INSTANTIATE_TEST_SUITE_P(
    Cases, TakingOverRecords,
    testing::Combine(
        testing::Values(test::Backend::SQLite, test::Backend::PostgreSQL),
        testing::Values(TakeOverCase{"none_there", QByteArray(), QByteArray("ABC"), S::Bytes, "ABC"},
                        TakeOverCase{"empty_file", QByteArray(), QByteArray(), S::None, {}},
                        TakeOverCase{"every_byte_value", QByteArray(), QByteArray("\x00\xff\x83\x00", 4), S::Bytes,
                                     QByteArray("\x00\xff\x83\x00", 4)},
                        TakeOverCase{"file_extends_the_table", QByteArray("AB"), QByteArray("ABC"), S::Bytes, "ABC"},
                        TakeOverCase{"table_extends_the_file", QByteArray("ABC"), QByteArray("A"), S::Bytes, "ABC"},
                        TakeOverCase{"they_disagree", QByteArray("AB"), QByteArray("XY"), S::Unreadable, {}},
                        TakeOverCase{"file_unreadable", QByteArray("AB"), std::nullopt, S::Unreadable, {}},
                        TakeOverCase{"table_unreadable", std::nullopt, QByteArray("AB"), S::Unreadable, {}})),
    [](const auto &info) { return test::backendName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name; });

} // namespace
} // namespace qm
