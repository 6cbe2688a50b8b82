// The record of which of a unit's logger bytes are stored, kept with the rows
// in the event database: every working directory on that database sees it, one
// that cannot be read costs no event, and the folder of an earlier version is
// taken over.

#include "core/collect/collection.h"
#include "core/collect/event_rows.h"
#include "core/collect/stored_logger.h"
#include "core/common/regional.h"
#include "sim/activity_script.h"
#include "support/sim_station.h"
#include "support/stored_events.h"

#include <QDataStream>
#include <QFile>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace qm {
namespace {

using test::SimStation;
using Action = sim::ExchangeFault::Action;
using Fault = sim::ExchangeFault;

const QDateTime kRecordStart(QDate(2017, 3, 1), QTime(0, 0));

// Acknowledgements the unit at `address` received since the last call.
int takeAcks(SimStation &t, int address)
{
    int n = 0;
    for (const QByteArray &f : t.takeFrames())
        n += f.size() == 9 && uint8_t(f[0]) == address && f[1] == 0x10 && f[3] == 4;
    return n;
}

// Another start of the program on the same line: on the working directory
// `dir`, with the events in `databasePath` (empty: that directory's own file).
struct OtherStation {
    OtherStation(SimStation &t, const WorkDir &dir, const QString &databasePath = QString())
        : station(t.bus, t.clock, op, dir)
    {
        QString error;
        if (!makeWorkDir(dir.dir, &error))
            ADD_FAILURE() << error.toStdString();
        station.machines.load(dir.machineListPath());
        station.config.databasePath = databasePath;
    }
    CollectionReport collect(std::initializer_list<int> entries)
    {
        station.machines.clearSelection();
        for (int e : entries)
            station.machines.setSelected(e, true);
        station.machines.setCurrentItem(*entries.begin());
        station.BuildSelection();
        return Button3Click(station);
    }
    test::ScriptedOperator op;
    Station station;
};

std::vector<std::string>
expectedEvents(std::initializer_list<std::pair<int, const std::vector<sim::ActivityEvent> *>> scripts)
{
    std::vector<std::string> out;
    for (const auto &[address, script] : scripts)
        test::appendScriptEvents(out, address, *script);
    std::sort(out.begin(), out.end());
    return out;
}

QSqlQuery sql(Station &s, const QString &text)
{
    EXPECT_TRUE(s.events.open(eventDatabasePath(s.config.databasePath, s.dir)));
    QSqlQuery q(s.events.connection());
    EXPECT_TRUE(q.exec(text)) << text.toStdString();
    return q;
}

qint64 lastId(Station &s)
{
    QSqlQuery q = sql(s, QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM tbHorimetro"));
    return q.next() ? q.value(0).toLongLong() : -1;
}

// The record files as an earlier version wrote them: the stored bytes, or a
// pending note written before the rows' commit.
void writeRecordFile(const WorkDir &dir, uint8_t address, const QByteArray &bytes)
{
    ASSERT_TRUE(QDir().mkpath(StoredLogger::folder(dir)));
    QFile f(StoredLogger::path(dir, address));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}
QByteArray pendingNote(qint64 lastIdBefore, int storedBefore, const QByteArray &image)
{
    QByteArray bytes = QByteArrayLiteral("QM7305-PENDENTE\n");
    QDataStream out(&bytes, QIODevice::Append);
    out << lastIdBefore << storedBefore << image;
    return bytes;
}

struct CutDuringWrite {};

// The log lines written since `before`, each with its stamp of the virtual
// clock replaced by "<when>" when it lies between `from` and `to`.
QStringList logSince(const SimStation &t, int before, const QDateTime &from, const QDateTime &to)
{
    QStringList out;
    for (QString line : t.logLines().mid(before)) {
        for (QDateTime at = from.addMSecs(-from.time().msec()); at <= to; at = at.addSecs(1)) {
            const QString stamp = QLatin1Char(' ') + regionalDateTime(at);
            if (line.endsWith(stamp)) {
                line = line.left(line.size() - stamp.size()) + QStringLiteral(" <when>");
                break;
            }
        }
        out << line;
    }
    return out;
}

// ---- two working directories on one database ------------------------------

struct AckCase {
    const char *name;
    Action action;
};
void PrintTo(const AckCase &c, std::ostream *os)
{
    *os << c.name;
}

class TwoWorkingDirectories : public testing::TestWithParam<AckCase> {};

// Directory A collects; its acknowledgement to unit 1 is not confirmed. The
// machines go on, and directory B, whose database path names A's database,
// collects next: every event once, and nothing in B's own file.
TEST_P(TwoWorkingDirectories, ShareTheRecordOfTheStoredBytes)
{
    SimStation t(2);
    const auto first1 = sim::makeActivityScript(kRecordStart, 3, 71);
    const auto first2 = sim::makeActivityScript(kRecordStart, 2, 72);
    const auto later1 = sim::makeActivityScript(kRecordStart.addDays(5), 1, 73);
    const auto later2 = sim::makeActivityScript(kRecordStart.addDays(5), 1, 74);
    t.network.unit(1)->logger = sim::encodeLoggerRecords(first1);
    t.network.unit(2)->logger = sim::encodeLoggerRecords(first2);
    t.network.unit(1)->exchangeFaults = {Fault::acknowledgement(GetParam().action, -1)};
    t.select({1, 2});
    const CollectionReport a = Button3Click(t.station);
    ASSERT_EQ(a.units.size(), 2u);
    EXPECT_EQ(a.units[0].result, UnitResult::Collected);
    // A lost reply is settled by the size read again at once: the logger shrank.
    EXPECT_EQ(a.units[0].ackConfirmed, GetParam().action == Action::ReplyLost);
    EXPECT_TRUE(a.units[1].ok());

    t.network.unit(1)->exchangeFaults.clear();
    t.network.unit(1)->logger += sim::encodeLoggerRecords(later1);
    t.network.unit(2)->logger += sim::encodeLoggerRecords(later2);
    t.takeFrames();
    OtherStation b(t, WorkDir{t.tmp.filePath(QStringLiteral("outro/dados"))}, t.station.dir.databasePath());
    const CollectionReport r = b.collect({1, 2});
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.units.at(0).rowsStored, int(later1.size()));
    EXPECT_EQ(takeAcks(t, 1), 1);
    EXPECT_EQ(test::storedEvents(b.station), expectedEvents({{1, &first1}, {1, &later1}, {2, &first2}, {2, &later2}}));
    EXPECT_EQ(b.station.events.loggerRecord(1).state, StoredRecord::State::None) << "confirmed: nothing to remember";
    EXPECT_EQ(test::tallyRows(b.station.dir.databasePath()).rows, 0);
    EXPECT_TRUE(b.op.shown.empty());
}

INSTANTIATE_TEST_SUITE_P(Acknowledgement, TwoWorkingDirectories,
                         testing::Values(AckCase{"lost", Action::NotHeard}, AckCase{"refused", Action::Exception},
                                         AckCase{"reply_lost", Action::ReplyLost}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- a record that cannot be read -------------------------------------------

struct CorruptCase {
    const char *name;
    bool file;          // a record file of an earlier version, else the table's row
    Action ack;         // what became of the acknowledgement before
    bool unitKeptFirst; // the unit still holds the events stored before
};
void PrintTo(const CorruptCase &c, std::ostream *os)
{
    *os << c.name;
}

class UnreadableRecord : public testing::TestWithParam<CorruptCase> {};

// The unit's events were stored, its acknowledgement unconfirmed, and its
// record is then damaged: the next collection says so, lets the unit's rows
// tell what is stored, and stores every event once; the record is sound again.
TEST_P(UnreadableRecord, TheRowsDecideAndNothingIsLost)
{
    const CorruptCase &c = GetParam();
    SimStation t(1);
    const auto first = sim::makeActivityScript(kRecordStart, 2, 81);
    const auto later = sim::makeActivityScript(kRecordStart.addDays(4), 2, 82);
    t.network.unit(1)->logger = sim::encodeLoggerRecords(first);
    t.network.unit(1)->exchangeFaults = {Fault::acknowledgement(c.ack)};
    if (!c.unitKeptFirst) {
        // The size read again after the lost reply goes unanswered too, so the
        // emptied logger cannot be told and the record stays.
        Fault onTime = Fault::sizeRead(Action::Late);
        t.network.unit(1)->exchangeFaults.push_back(onTime);
        t.network.unit(1)->exchangeFaults.push_back(Fault::sizeRead(Action::NotHeard));
    }
    t.select({1});
    ASSERT_FALSE(Button3Click(t.station).units.at(0).ackConfirmed);
    ASSERT_EQ(t.network.unit(1)->logger.isEmpty(), !c.unitKeptFirst);
    ASSERT_EQ(t.station.events.loggerRecord(1).state, StoredRecord::State::Bytes);
    if (c.file) {
        sql(t.station, QStringLiteral("DELETE FROM tbColeta"));
        writeRecordFile(t.station.dir, 1, QByteArrayLiteral("QM7305-PENDENTE\n") + QByteArray(37, '\xa5'));
    } else {
        sql(t.station, QStringLiteral("UPDATE tbColeta SET Gravados = 'lixo'"));
    }
    t.network.unit(1)->logger += sim::encodeLoggerRecords(later);
    t.takeFrames();
    const int logBefore = int(t.logLines().size());
    const QDateTime from = t.clock.wallTime();

    OtherStation again(t, t.station.dir);
    const CollectionReport r = again.collect({1});
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.units.at(0).rowsStored, int(later.size()));
    EXPECT_EQ(takeAcks(t, 1), 1);
    EXPECT_EQ(test::storedEvents(again.station), expectedEvents({{1, &first}, {1, &later}}));
    EXPECT_EQ(again.op.messages(),
              QStringList{"Registro da coleta do servo 1 ilegivel. Os eventos foram conferidos com os ja gravados no "
                          "banco de dados."});
    QStringList log;
    if (c.file)
        log << "Registros da pasta coleta transferidos para o banco de dados: 1 <when>";
    log << "Servo Prensa 1 Registro da coleta ilegivel (registro sem os bytes gravados), eventos conferidos com o "
           "banco de dados <when>";
    EXPECT_EQ(logSince(t, logBefore, from, t.clock.wallTime()), log);
    EXPECT_FALSE(QFile::exists(StoredLogger::folder(t.station.dir)));

    // The record was written again with the rows: the next download is told by it.
    const auto more = sim::makeActivityScript(kRecordStart.addDays(9), 1, 83);
    t.network.unit(1)->logger += sim::encodeLoggerRecords(more);
    t.network.unit(1)->exchangeFaults = {Fault::acknowledgement(Action::NotHeard)};
    EXPECT_EQ(again.collect({1}).units.at(0).rowsStored, int(more.size()));
    t.network.unit(1)->exchangeFaults.clear();
    EXPECT_TRUE(again.collect({1}).ok());
    EXPECT_EQ(test::storedEvents(again.station), expectedEvents({{1, &first}, {1, &later}, {1, &more}}));
    EXPECT_EQ(again.op.messages().size(), 1) << "said once";
}

INSTANTIATE_TEST_SUITE_P(
    Damage, UnreadableRecord,
    testing::Values(CorruptCase{"file_with_garbage_after_its_header_unit_kept_its_events", true, Action::NotHeard,
                                true},
                    CorruptCase{"file_with_garbage_after_its_header_unit_emptied", true, Action::ReplyLost, false},
                    CorruptCase{"row_without_bytes_unit_kept_its_events", false, Action::NotHeard, true},
                    CorruptCase{"row_without_bytes_unit_emptied", false, Action::ReplyLost, false}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- the folder of an earlier version ---------------------------------------

// Records of three units in the folder `coleta`: the stored bytes of an
// unconfirmed download; a pending note of a stop before the commit while the
// newest row of the table was that unit's own; a pending note of a stop after
// the commit. A database that refuses them leaves the files and the units'
// events; mended, it takes them over, and every event is stored once.
TEST(RecordFolder, IsTakenOverByTheDatabase)
{
    SimStation t(3);
    const auto first1 = sim::makeActivityScript(kRecordStart, 2, 91);
    const auto earlier2 = sim::makeActivityScript(kRecordStart, 1, 92);
    const auto more2 = sim::makeActivityScript(kRecordStart.addDays(3), 2, 93);
    const auto first3 = sim::makeActivityScript(kRecordStart, 2, 94);
    const WorkDir &dir = t.station.dir;

    // Unit 1: stored, the acknowledgement not heard.
    t.network.unit(1)->logger = sim::encodeLoggerRecords(first1);
    t.network.unit(1)->exchangeFaults = {Fault::acknowledgement(Action::NotHeard)};
    t.select({1});
    ASSERT_FALSE(Button3Click(t.station).units.at(0).ackConfirmed);
    const QByteArray record1 = t.station.events.loggerRecord(1).bytes;

    // Unit 3: stopped after its commit, with its pending note.
    t.network.unit(3)->logger = sim::encodeLoggerRecords(first3);
    const QByteArray pending3 = pendingNote(lastId(t.station), 0, t.network.unit(3)->logger);
    t.station.events.commitHook = [](bool done) {
        if (done)
            throw CutDuringWrite{};
    };
    t.select({3});
    EXPECT_THROW(Button3Click(t.station), CutDuringWrite);

    // Unit 2: collected, then stopped before its next commit, its own row the newest.
    t.station.events.commitHook = nullptr;
    t.network.unit(2)->logger = sim::encodeLoggerRecords(earlier2);
    t.select({2});
    ASSERT_TRUE(Button3Click(t.station).ok());
    t.network.unit(2)->logger = sim::encodeLoggerRecords(more2);
    const QByteArray pending2 = pendingNote(lastId(t.station), 0, t.network.unit(2)->logger);
    t.station.events.commitHook = [](bool done) {
        if (!done)
            throw CutDuringWrite{};
    };
    EXPECT_THROW(Button3Click(t.station), CutDuringWrite);
    t.station.events.close();

    // As an earlier version would have left them.
    sql(t.station, QStringLiteral("DELETE FROM tbColeta"));
    t.station.events.close();
    writeRecordFile(dir, 1, record1);
    writeRecordFile(dir, 2, pending2);
    writeRecordFile(dir, 3, pending3);
    t.takeFrames();

    // The database refuses the records: nothing is removed, nothing collected.
    sql(t.station, QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON tbColeta BEGIN "
                                  "SELECT RAISE(ABORT, 'disco cheio'); END"));
    t.station.events.close();
    {
        OtherStation refused(t, dir);
        const int logBefore = int(t.logLines().size());
        const QDateTime from = t.clock.wallTime();
        const CollectionReport r = refused.collect({1, 2, 3});
        EXPECT_EQ(r.units.at(0).result, UnitResult::NotStored);
        EXPECT_EQ(refused.op.messages(),
                  (QStringList{kE047, "Coleta interrompida. Colete novamente os servos: 1, 2, 3"}));
        EXPECT_EQ(logSince(t, logBefore, from, t.clock.wallTime()),
                  (QStringList{"Falha ao transferir a pasta coleta para o banco de dados: disco cheio Unable to fetch "
                               "row <when>",
                               "Servo Prensa 1 Falha ao gravar no banco de dados, dados mantidos no servo <when>",
                               "Servo Prensa 2 Coleta interrompida, dados mantidos no servo <when>",
                               "Servo Torno CNC 3 Coleta interrompida, dados mantidos no servo <when>"}));
        EXPECT_EQ(takeAcks(t, 1), 0);
        for (uint8_t a : {1, 2, 3})
            EXPECT_TRUE(QFile::exists(StoredLogger::path(dir, a))) << int(a);
        sql(refused.station, QStringLiteral("DROP TRIGGER refuse"));
    }

    OtherStation again(t, dir);
    const int logBefore = int(t.logLines().size());
    const QDateTime from = t.clock.wallTime();
    const CollectionReport r = again.collect({1, 2, 3});
    EXPECT_TRUE(r.ok());
    ASSERT_EQ(r.units.size(), 3u);
    EXPECT_EQ(r.units[0].rowsStored, 0);
    EXPECT_EQ(r.units[1].rowsStored, int(more2.size()));
    EXPECT_EQ(r.units[2].rowsStored, 0);
    EXPECT_EQ(test::storedEvents(again.station),
              expectedEvents({{1, &first1}, {2, &earlier2}, {2, &more2}, {3, &first3}}));
    EXPECT_EQ(logSince(t, logBefore, from, t.clock.wallTime()),
              QStringList{"Registros da pasta coleta transferidos para o banco de dados: 3 <when>"});
    EXPECT_FALSE(QFile::exists(StoredLogger::folder(dir)));
    EXPECT_TRUE(again.op.shown.empty());
}

} // namespace
} // namespace qm
