// `qm7305-cli schedule run` as a real process against the simulator on a
// pseudo-terminal: a second service is refused the port, a slot made due by a
// change of the settings is collected, SIGTERM ends the service cleanly, and the
// rows are stored once. As systemd runs it: readiness, the watchdog and the
// stop told over NOTIFY_SOCKET, and each line in the journal with its priority.

#include "core/common/regional.h"
#include "core/settings/settings_file.h"
#include "core/settings/work_dir_setup.h"
#include "support/stored_events.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace qm {
namespace {

// Reads the process's output until a line matches, within a bounded time.
QString waitForLine(QProcess &p, QString &seen, const QRegularExpression &re, int ms)
{
    QDeadlineTimer deadline(ms);
    for (;;) {
        const auto m = re.match(seen);
        if (m.hasMatch())
            return m.captured(0);
        if (deadline.hasExpired() || p.state() == QProcess::NotRunning)
            return QString();
        p.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        seen += QString::fromLocal8Bit(p.readAllStandardOutput());
    }
}

TEST(ScheduleService, CollectsADueSlotFromTheSimulatorAndEndsOnSigterm)
{
    QProcess sim;
    sim.start(QStringLiteral(QM_SIM_BINARY), {QStringLiteral("--sim-units"), QStringLiteral("2")});
    ASSERT_TRUE(sim.waitForStarted(10000) && sim.waitForReadyRead(10000));
    const QString device = QString::fromLocal8Bit(sim.readLine()).trimmed();
    ASSERT_TRUE(device.startsWith(QStringLiteral("/dev/"))) << device.toStdString();

    QTemporaryDir tmp;
    const QString dados = tmp.filePath(QStringLiteral("dados"));
    QString error;
    ASSERT_TRUE(makeWorkDir(dados, &error)) << error.toStdString();
    // Slot T1 with units 1 and 2, an hour behind the wall clock: not due.
    const QString settings = QDir(dados).filePath(QStringLiteral("QM7305Konfg.txt"));
    ASSERT_TRUE(settings::writeKey(settings, QStringLiteral("Selecao1"), QStringLiteral("1,2,")));
    ASSERT_TRUE(settings::writeKey(settings, QStringLiteral("CompSelec1"), QStringLiteral("2")));
    ASSERT_TRUE(
        settings::writeKey(settings, QStringLiteral("Horario1"), regionalTime(QTime::currentTime().addSecs(-3600))));
    ASSERT_TRUE(settings::writeKey(settings, QStringLiteral("Turno1on"), QStringLiteral("1")));

    const QStringList args{QStringLiteral("--dados"),  dados,
                           QStringLiteral("--port"),   device,
                           QStringLiteral("schedule"), QStringLiteral("run")};
    // The run's lines are its log, on the error stream.
    QProcess service;
    service.setProcessChannelMode(QProcess::MergedChannels);
    service.start(QStringLiteral(QM_CLI_BINARY), args);
    ASSERT_TRUE(service.waitForStarted(10000));
    QString out;
    ASSERT_FALSE(
        waitForLine(service, out, QRegularExpression(QStringLiteral("Coleta automatica ativada")), 15000).isEmpty())
        << out.toStdString() << service.readAllStandardError().toStdString();

    // A second service is refused the line while the first holds it.
    QProcess second;
    second.start(QStringLiteral(QM_CLI_BINARY), args);
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(second.readAllStandardOutput().isEmpty());
    const QString refused = QString::fromLocal8Bit(second.readAllStandardError());
    EXPECT_EQ(refused, QStringLiteral("A porta ") + device + QStringLiteral(" esta em uso por outro programa (")
                           + QFileInfo(device).canonicalFilePath()
                           + QStringLiteral("). Coleta automatica nao iniciada.\n"))
        << refused.toStdString();

    // The running service takes a time changed in the settings (as the window saves it).
    ASSERT_TRUE(
        settings::writeKey(settings, QStringLiteral("Horario1"), regionalTime(QTime::currentTime().addSecs(3))));
    ASSERT_FALSE(
        waitForLine(service, out, QRegularExpression(QStringLiteral("Horarios recarregados")), 15000).isEmpty())
        << out.toStdString();

    const QString result = waitForLine(
        service, out, QRegularExpression(QStringLiteral("Coleta automatica T1 terminada: [^\\n]*\\n")), 60000);
    ASSERT_FALSE(result.isEmpty()) << out.toStdString();
    const QRegularExpression counts(
        QStringLiteral("terminada: 2 unidades, 2 coletadas, (\\d+) linhas gravadas, falhas: nenhuma "));
    const auto m = counts.match(result);
    ASSERT_TRUE(m.hasMatch()) << result.toStdString();
    const int rows = m.captured(1).toInt();
    EXPECT_GT(rows, 0);

    service.terminate(); // SIGTERM
    ASSERT_TRUE(service.waitForFinished(15000));
    out += QString::fromLocal8Bit(service.readAllStandardOutput());
    EXPECT_EQ(service.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(service.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Coleta automatica encerrada"))) << out.toStdString();
    EXPECT_EQ(out.count(QStringLiteral("Coleta automatica T1 iniciada")), 1) << out.toStdString();
    EXPECT_EQ(out.count(QStringLiteral("Coleta automatica T1 terminada")), 1) << out.toStdString();

    // The rows are in the database, each once.
    const test::RowTally tally = test::tallyRows(QDir(dados).filePath(QStringLiteral("QM7305.sqlite")));
    EXPECT_EQ(tally.rows, rows);
    EXPECT_EQ(tally.distinctRows, rows) << "a row stored twice";
    EXPECT_EQ(tally.units, 2);

    sim.terminate();
    if (!sim.waitForFinished(5000))
        sim.kill();
}

// A unix datagram socket as systemd's NOTIFY_SOCKET: what a service tells its
// manager arrives here, one message a datagram. It is read as the messages
// come, as systemd reads it: a full socket would hold the sender up.
class NotifySocket {
public:
    explicit NotifySocket(const QString &path) : path_(path)
    {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr = {};
        addr.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        if (fd_ < 0 || name.size() >= int(sizeof addr.sun_path)) {
            ADD_FAILURE() << "no socket at " << name.toStdString();
            return;
        }
        std::memcpy(addr.sun_path, name.constData(), size_t(name.size()));
        if (::bind(fd_, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0) {
            ADD_FAILURE() << "bind " << name.toStdString() << ": " << std::strerror(errno);
            return;
        }
        reader_ = std::thread([this] {
            char buf[4096];
            for (;;) {
                const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                received_ << QString::fromUtf8(buf, int(n));
            }
        });
    }
    ~NotifySocket()
    {
        take();
        if (fd_ >= 0)
            ::close(fd_);
    }
    // Every message sent, in order, once the sender is gone.
    QStringList take()
    {
        if (reader_.joinable()) {
            ::shutdown(fd_, SHUT_RD);
            reader_.join();
        }
        return received_;
    }
    const QString &path() const { return path_; }

private:
    QString path_;
    int fd_ = -1;
    std::thread reader_;
    QStringList received_;
};

enum class ErrorStream { Journal, OtherFile };

// `schedule run` as systemd starts it with Type=notify and a watchdog, its
// error stream the journal (JOURNAL_STREAM names it), on the simulator's
// virtual clock for an hour: the period slot every 20 minutes, unit 2 silent.
// Returns the error stream's lines; `messages` gets what systemd was told.
QStringList runAsService(ErrorStream stream, QStringList *messages)
{
    QTemporaryDir tmp;
    const QString dados = tmp.filePath(QStringLiteral("dados"));
    QString error;
    if (!makeWorkDir(dados, &error)) {
        ADD_FAILURE() << error.toStdString();
        return {};
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.remove(QStringLiteral("WATCHDOG_PID"));
    const QStringList sim{QStringLiteral("--dados"),  dados,
                          QStringLiteral("--port"),   QStringLiteral("SIM"),
                          QStringLiteral("--sim-at"), QStringLiteral("1")};
    QProcess set;
    set.setProcessEnvironment(env);
    set.start(QStringLiteral(QM_CLI_BINARY),
              sim
                  + QStringList{QStringLiteral("schedule"), QStringLiteral("set"), QStringLiteral("P1"),
                                QStringLiteral("--units"), QStringLiteral("1,2"), QStringLiteral("--time"),
                                QStringLiteral("00:00:00"), QStringLiteral("--period"), QStringLiteral("00:20:00"),
                                QStringLiteral("--end"), QStringLiteral("23:59:59"), QStringLiteral("--enable")});
    if (!set.waitForFinished(60000) || set.exitCode() != 0) {
        ADD_FAILURE() << set.readAllStandardError().toStdString();
        return {};
    }

    NotifySocket notify(tmp.filePath(QStringLiteral("notify")));
    // The stream systemd would hand over: a file whose device and inode
    // JOURNAL_STREAM names, or another one.
    const QString errPath = tmp.filePath(QStringLiteral("stderr")), otherPath = tmp.filePath(QStringLiteral("other"));
    for (const QString &f : {errPath, otherPath}) {
        QFile file(f);
        if (!file.open(QIODevice::WriteOnly)) {
            ADD_FAILURE() << f.toStdString();
            return {};
        }
    }
    struct stat st = {};
    if (::stat(QFile::encodeName(stream == ErrorStream::Journal ? errPath : otherPath).constData(), &st) != 0) {
        ADD_FAILURE() << "stat";
        return {};
    }
    env.insert(QStringLiteral("JOURNAL_STREAM"), QStringLiteral("%1:%2").arg(st.st_dev).arg(st.st_ino));
    env.insert(QStringLiteral("NOTIFY_SOCKET"), notify.path());
    // A beat every 210 s of the clock: 17 in the hour.
    env.insert(QStringLiteral("WATCHDOG_USEC"), QStringLiteral("420000000"));
    QProcess service;
    service.setProcessEnvironment(env);
    service.setStandardErrorFile(errPath, QIODevice::Truncate);
    service.start(QStringLiteral(QM_CLI_BINARY), sim
                                                     + QStringList{QStringLiteral("schedule"), QStringLiteral("run"),
                                                                   QStringLiteral("--horas"), QStringLiteral("1")});
    if (!service.waitForFinished(120000)) {
        ADD_FAILURE() << "the service did not end";
        return {};
    }
    EXPECT_EQ(service.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(service.exitCode(), 0);
    EXPECT_TRUE(service.readAllStandardOutput().isEmpty());
    *messages = notify.take();
    QFile err(errPath);
    if (!err.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << errPath.toStdString();
        return {};
    }
    return QString::fromUtf8(err.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Each line of the run, its time stamps and counts left open.
const char *const kServiceLines[] = {
    R"(Coleta automatica ativada {T})",
    R"(P1: proxima coleta {T})",
    R"(Coleta automatica P1 iniciada, unidades 1,2 {T})",
    R"(Coleta automatica P1 terminada: 2 unidades, 1 coletadas, \d+ linhas gravadas, )"
    R"(falhas: 2 \(Prensa 2: nao respondeu a leitura do tamanho\) {T})",
    R"(Coleta automatica P1: Prensa 2 \(2\): nao respondeu {T})",
    R"(Prensa 1 \(1\): relogio do servo (atrasado|adiantado) \d+:\d\d:\d\d em relacao ao PC {T})",
    R"(Coleta automatica encerrada {T})",
    R"(Info Algum servo selecionado gerou erro)",
    R"(Info Verifique o erro ocorrido no arquivo de log)",
    R"(Eventos livres Datalogger +\d*)",
    R"(Leituras ao vivo: a cada 30 s)",
};

// The priority each of those lines carries in the journal.
const char *const kServicePriorities[] = {"5", "6", "6", "6", "4", "4", "5", "6", "6", "6", "6"};

TEST(ScheduleService, TellsSystemdItIsReadyAliveAndStoppingAndWeighsItsLines)
{
    QStringList messages;
    const QStringList lines = runAsService(ErrorStream::Journal, &messages);
#ifdef QM_CLI_NOTIFIES
    QStringList expected{QStringLiteral("READY=1")};
    for (int i = 0; i < 17; ++i)
        expected << QStringLiteral("WATCHDOG=1");
    expected << QStringLiteral("STOPPING=1");
    EXPECT_EQ(messages, expected);
#else
    EXPECT_EQ(messages, QStringList()) << "built without libsystemd: nothing is sent";
#endif
    // Every line is one of the run's, with its priority; the kinds that must
    // be there are.
    const QString stamp = QStringLiteral(R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d)");
    std::vector<int> seen(std::size(kServiceLines), 0);
    for (const QString &line : lines) {
        bool known = false;
        for (size_t k = 0; k < std::size(kServiceLines) && !known; ++k) {
            const QRegularExpression re(QStringLiteral("^<%1>").arg(QLatin1String(kServicePriorities[k]))
                                        + QString::fromLatin1(kServiceLines[k]).replace(QStringLiteral("{T}"), stamp)
                                        + QLatin1Char('$'));
            if (re.match(line).hasMatch()) {
                known = true;
                ++seen[k];
            }
        }
        EXPECT_TRUE(known) << line.toStdString();
    }
    for (size_t k : {0, 1, 2, 3, 4, 6, 10})
        EXPECT_GE(seen[k], 1) << kServiceLines[k];
    EXPECT_EQ(seen[2], seen[4]) << "each slot's silent unit said";
}

// A stream that is not the one JOURNAL_STREAM names (a terminal, a file the
// service's output was sent to) gets the lines as a person reads them.
TEST(ScheduleService, WritesNoPrioritiesWhereItsErrorStreamIsNotTheJournal)
{
    QStringList messages;
    const QStringList lines = runAsService(ErrorStream::OtherFile, &messages);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("Coleta automatica ativada "))) << lines.first().toStdString();
    for (const QString &line : lines)
        EXPECT_FALSE(line.startsWith(QLatin1Char('<'))) << line.toStdString();
}

} // namespace
} // namespace qm
