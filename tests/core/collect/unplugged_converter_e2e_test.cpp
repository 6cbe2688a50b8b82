// A converter pulled out in the middle of a collection and plugged back in: the
// real serial port against simulated units on a pseudo-terminal that is closed
// while the second unit is being downloaded and then opened again under the
// same name. The station runs on the system clock: a real line is involved.

#include "core/collect/collection.h"
#include "core/collect/logger_decoder.h"
#include "core/common/regional.h"
#include "core/device/logger_ops.h"
#include "core/device/registers.h"
#include "core/link/serial_port.h"
#include "core/store/event_table.h"
#include "sim/activity_script.h"
#include "sim/pty_server.h"
#include "support/sim_station.h"
#include "support/stored_events.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>

namespace qm {
namespace {

// The pseudo-terminal server on its own thread, as the simulator program runs it.
class Serving {
public:
    explicit Serving(sim::PtyServer &server) : thread_([&server, this] { server.run([this] { return done_.load(); }); })
    {
    }
    ~Serving() { end(); }
    // Ends the thread: what it served may be looked at.
    void end()
    {
        done_ = true;
        if (thread_.joinable())
            thread_.join();
    }

private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// What the operator was shown, as "kind: text".
QStringList shown(const test::ScriptedOperator &op)
{
    QStringList out;
    for (const auto &s : op.shown)
        out << s.kind + QStringLiteral(": ") + s.text;
    return out;
}

// `lines` are `texts`, each stamped with a time of the system clock between `from` and `to`.
void expectStamped(const QStringList &lines, const QStringList &texts, const QDateTime &from, const QDateTime &to)
{
    ASSERT_EQ(lines.size(), texts.size()) << lines.join(QLatin1Char('\n')).toStdString();
    for (int i = 0; i < lines.size(); ++i) {
        bool found = false;
        for (QDateTime t = from.addMSecs(-from.time().msec()); t <= to && !found; t = t.addSecs(1))
            found = lines[i] == texts[i] + QLatin1Char(' ') + regionalDateTime(t);
        EXPECT_TRUE(found) << lines[i].toStdString();
    }
}

// A work directory, and a station on the real serial port named by the
// link that follows the simulator's pseudo-terminal.
class UnpluggedConverter : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    const QString link = tmp.filePath(QStringLiteral("usb-QM7305_SIM-if00-port0"));
    SerialPort port;
    SystemClock clock;
    test::ScriptedOperator op;
    std::unique_ptr<Station> station;

    // The station with `units` selected, the first of them current.
    void makeStation(std::initializer_list<int> units)
    {
        QString error;
        ASSERT_TRUE(makeWorkDir(tmp.filePath(QStringLiteral("dados")), &error)) << error.toStdString();
        station = std::make_unique<Station>(port, clock, op, WorkDir{tmp.filePath(QStringLiteral("dados"))});
        Station &s = *station;
        ASSERT_TRUE(s.machines.load(s.dir.machineListPath()));
        ASSERT_TRUE(port.setPortName(link));
        for (int e : units)
            s.machines.setSelected(e, true);
        s.machines.setCurrentItem(*units.begin());
        s.BuildSelection();
    }
    ~UnpluggedConverter() override { port.close(); }
};

TEST_F(UnpluggedConverter, ACollectionCutAtTheSecondUnitLosesNothingAndStoresNothingTwice)
{
    sim::SimNetwork network(3);
    const QDateTime start(QDate(2026, 12, 7), QTime(0, 0));
    std::vector<sim::ActivityEvent> scripts[4];
    QByteArray loggers[4];
    for (int a = 1; a <= 3; ++a) {
        scripts[a] = sim::makeActivityScript(start, 1, uint32_t(80 + a));
        loggers[a] = sim::encodeLoggerRecords(scripts[a]);
        network.unit(uint8_t(a))->logger = loggers[a];
    }
    ASSERT_FALSE(scripts[2].empty());

    // Pulled when the second unit is asked for the first chunk of its logger.
    sim::PtyServer server(network);
    bool pulled = false;
    network.onFrame = [&](const QByteArray &f) {
        const int reg = f.size() >= 4 ? (uint8_t(f[2]) << 8 | uint8_t(f[3])) : 0;
        if (!pulled && uint8_t(f[0]) == 2 && f[1] == 3 && reg >= reg::LoggerData) {
            pulled = true;
            server.stop();
        }
    };
    QString error;
    ASSERT_TRUE(server.start(&error) && server.setLinkPath(link, &error)) << error.toStdString();
    ASSERT_EQ(QFileInfo(link).canonicalFilePath(), QFileInfo(server.devicePath()).canonicalFilePath());

    ASSERT_NO_FATAL_FAILURE(makeStation({1, 2, 3}));
    Station &s = *station;

    // First run: the line goes at the second unit.
    const QDateTime before = QDateTime::currentDateTime();
    CollectionReport r;
    {
        Serving serving(server);
        r = Button3Click(s);
    }
    const QDateTime after = QDateTime::currentDateTime();
    ASSERT_TRUE(pulled);
    ASSERT_EQ(r.units.size(), 3u);
    EXPECT_TRUE(r.units[0].ok());
    EXPECT_EQ(r.units[0].rowsStored, int(scripts[1].size()));
    EXPECT_EQ(r.units[1].result, UnitResult::PortLost);
    EXPECT_EQ(r.units[2].result, UnitResult::Skipped);
    EXPECT_EQ(shown(op),
              (QStringList{"message: " + kE017, "message: Coleta interrompida. Colete novamente os servos: 2, 3"}));
    expectStamped(readTextLines(s.dir.logPath()).value_or(QStringList{}),
                  {"Servo Prensa 2 Porta perdida, dados mantidos no servo",
                   "Servo Torno CNC 3 Coleta interrompida, dados mantidos no servo"},
                  before, after);
    EXPECT_FALSE(port.isOpen()) << "closed, to be opened afresh by the next operation";
    EXPECT_FALSE(QFileInfo::exists(link)) << "the name went with the converter";
    EXPECT_TRUE(network.unit(1)->logger.isEmpty()) << "acknowledged";
    EXPECT_EQ(network.unit(2)->logger, loggers[2]) << "not acknowledged: every event kept";
    EXPECT_EQ(network.unit(3)->logger, loggers[3]);
    std::vector<std::string> expected;
    test::appendScriptEvents(expected, 1, scripts[1]);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(test::storedEvents(s), expected);

    // Plugged back in: the next run opens the port again under the same name.
    ASSERT_TRUE(server.restart(&error)) << error.toStdString();
    ASSERT_EQ(QFileInfo(link).canonicalFilePath(), QFileInfo(server.devicePath()).canonicalFilePath());
    op.clear();
    {
        Serving serving(server);
        r = Button3Click(s);
    }
    ASSERT_EQ(r.units.size(), 3u);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.units[0].rowsStored, 0);
    EXPECT_EQ(r.units[1].rowsStored, int(scripts[2].size()));
    EXPECT_EQ(r.units[2].rowsStored, int(scripts[3].size()));
    EXPECT_EQ(shown(op), QStringList());
    for (int a = 1; a <= 3; ++a)
        EXPECT_TRUE(network.unit(uint8_t(a))->logger.isEmpty()) << a;

    // Every event of the three units, each once.
    expected.clear();
    for (int a = 1; a <= 3; ++a)
        test::appendScriptEvents(expected, a, scripts[a]);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(test::storedEvents(s), expected);
}

// Any operation, not only a collection: the one that meets the pulled line ends
// with its port message, and the next one opens the port again.
TEST_F(UnpluggedConverter, TheOperationAfterTheConverterIsBackOpensThePortAgain)
{
    sim::SimNetwork network(1);
    network.unit(1)->logger = QByteArray(40, '\x01');
    sim::PtyServer server(network);
    QString error;
    ASSERT_TRUE(server.start(&error) && server.setLinkPath(link, &error)) << error.toStdString();
    ASSERT_NO_FATAL_FAILURE(makeStation({1}));
    Station &s = *station;

    {
        Serving serving(server);
        EXPECT_TRUE(ReadDataLoggerSize(s));
    }
    EXPECT_EQ(s.device.LoggerByteCount, 40);
    ASSERT_TRUE(port.isOpen());

    server.stop();
    EXPECT_FALSE(ReadDataLoggerSize(s));
    EXPECT_FALSE(port.isOpen()) << "closed, to be opened afresh";
    // The reason the pulled terminal gives, in the operators' language.
    EXPECT_EQ(shown(op), QStringList{"error: Erro ao esvaziar a porta " + link
                                     + ": o dispositivo deixou de responder ou foi desconectado"})
        << shown(op).join('\n').toStdString();
    op.clear();

    ASSERT_TRUE(server.restart(&error)) << error.toStdString();
    s.device.LoggerByteCount = 0;
    {
        Serving serving(server);
        EXPECT_TRUE(ReadDataLoggerSize(s));
    }
    EXPECT_EQ(s.device.LoggerByteCount, 40);
    EXPECT_EQ(shown(op), QStringList());
}

// The same case with the programs as an operator runs them: the simulator
// pulls its pseudo-terminal at unit 2 and gives it back under its link.
TEST_F(UnpluggedConverter, TheSimulatorProgramPullsAtTheSecondUnitAndTheNextCollectStoresTheRest)
{
    const QString dados = tmp.filePath(QStringLiteral("dados"));
    QString error;
    ASSERT_TRUE(makeWorkDir(dados, &error)) << error.toStdString();
    QProcess sim;
    sim.start(QStringLiteral(QM_SIM_BINARY),
              {"--sim-units", "3", "--link", link, "--pull-at", "2", "--back-after", "200"});
    ASSERT_TRUE(sim.waitForStarted(10000) && sim.waitForReadyRead(10000));
    ASSERT_TRUE(QFileInfo(link).isSymLink());

    // The units' lines are the data; the messages go to the error stream.
    QString messages;
    auto collect = [&](const QString &units, int *code) {
        QProcess p;
        p.start(QStringLiteral(QM_CLI_BINARY), {"--dados", dados, "--port", link, "collect", "--units", units});
        p.waitForFinished(120000);
        *code = p.exitCode();
        messages = QString::fromLocal8Bit(p.readAllStandardError());
        return QString::fromLocal8Bit(p.readAllStandardOutput());
    };
    // What each collection says it stored.
    auto rowsOf = [](const QString &out) {
        int rows = 0;
        static const QRegularExpression re(QStringLiteral("(\\d+) linhas gravadas, confirmacao recebida"));
        for (auto it = re.globalMatch(out); it.hasNext();)
            rows += it.next().captured(1).toInt();
        return rows;
    };
    int code = -1;
    const QString first = collect(QStringLiteral("1,2,3"), &code);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(messages.split(QLatin1Char('\n')).mid(0, 2),
              (QStringList{kE017, "Coleta interrompida. Colete novamente os servos: 2, 3"}));
    const QStringList lines = first.split(QLatin1Char('\n'));
    EXPECT_TRUE(lines.value(0).startsWith("Unidade 1 (Prensa 1): ")) << first.toStdString();
    EXPECT_EQ(lines.mid(1, 3),
              (QStringList{"Unidade 2 (Prensa 2): FALHOU, porta nao encontrada, dados mantidos no servo",
                           "Unidade 3 (Torno CNC 3): FALHOU, nao coletado, dados mantidos no servo", ""}));

    // Given back: the simulator says so once the fresh terminal is under the link.
    QString said;
    sim.setReadChannel(QProcess::StandardError);
    QDeadlineTimer deadline(15000);
    while (!said.contains(QStringLiteral("Pseudo-terminal devolvido")) && !deadline.hasExpired()) {
        sim.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        said += QString::fromLocal8Bit(sim.readAll());
    }
    ASSERT_TRUE(said.contains(QStringLiteral("Pseudo-terminal devolvido"))) << said.toStdString();
    const QString second = collect(QStringLiteral("2,3"), &code);
    EXPECT_EQ(code, 0) << second.toStdString();
    sim.terminate();
    sim.waitForFinished(5000);

    const int stored = rowsOf(first) + rowsOf(second);
    ASSERT_GT(rowsOf(first), 0);
    ASSERT_GT(rowsOf(second), 0);
    const test::RowTally tally = test::tallyRows(WorkDir{dados}.databasePath());
    EXPECT_EQ(tally.rows, stored);
    EXPECT_EQ(tally.distinctRows, stored) << "a row stored twice";
    EXPECT_EQ(tally.units, 3);
}

} // namespace
} // namespace qm
