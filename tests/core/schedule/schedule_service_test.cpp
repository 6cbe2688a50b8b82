// `qm7305-cli schedule run` as a real process against the simulator on a
// pseudo-terminal: a second service is refused the port, a slot made due by a
// change of the settings is collected, SIGTERM ends the service cleanly, and the
// rows are stored once.

#include "core/common/regional.h"
#include "core/settings/settings_file.h"
#include "core/settings/work_dir_setup.h"
#include "support/stored_events.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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

} // namespace
} // namespace qm
