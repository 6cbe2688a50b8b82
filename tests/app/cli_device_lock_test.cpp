// Two masters on one converter, as real processes against the simulator program:
// the service holds the device under its by-id style link, and a command-line
// collection that names the same device by its pseudo-terminal is refused,
// stores nothing and exits non-zero; once the service has ended, the same
// collection stores every row once.

#include "core/common/regional.h"
#include "core/settings/settings_file.h"
#include "core/settings/work_dir_setup.h"
#include "support/qt_print.h"
#include "support/stored_events.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace qm {
namespace {

struct LockRun {
    int code = -1;
    QString out;
};

LockRun lockCli(const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(QM_CLI_BINARY), args);
    LockRun f;
    if (!p.waitForFinished(60000))
        return f;
    f.out = QString::fromUtf8(p.readAll());
    f.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return f;
}

TEST(CliDeviceLock, ACollectionBesideTheServiceOnAnotherNameIsRefusedAndStoresNothing)
{
    QTemporaryDir tmp;
    const QString link = tmp.filePath(QStringLiteral("usb-QM7305_SIM-if00-port0"));
    QProcess sim;
    sim.start(QStringLiteral(QM_SIM_BINARY),
              {QStringLiteral("--sim-units"), QStringLiteral("2"), QStringLiteral("--link"), link});
    ASSERT_TRUE(sim.waitForStarted(10000) && sim.waitForReadyRead(10000));
    const QString device = QString::fromLocal8Bit(sim.readLine()).trimmed();
    ASSERT_TRUE(device.startsWith(QStringLiteral("/dev/"))) << device.toStdString();
    ASSERT_EQ(QFileInfo(link).canonicalFilePath(), QFileInfo(device).canonicalFilePath());
    const QString node = QFileInfo(device).canonicalFilePath();

    const QString dados = tmp.filePath(QStringLiteral("dados"));
    QString error;
    ASSERT_TRUE(makeWorkDir(dados, &error)) << error.toStdString();
    // Slot T1 with both units, an hour behind the wall clock: the service holds
    // the line and collects nothing meanwhile.
    const QString settings = QDir(dados).filePath(QStringLiteral("QM7305Konfg.txt"));
    ASSERT_TRUE(settings::writeKey(settings, QStringLiteral("Selecao1"), QStringLiteral("1,2,")));
    ASSERT_TRUE(settings::writeKey(settings, QStringLiteral("CompSelec1"), QStringLiteral("2")));
    ASSERT_TRUE(
        settings::writeKey(settings, QStringLiteral("Horario1"), regionalTime(QTime::currentTime().addSecs(-3600))));
    ASSERT_TRUE(settings::writeKey(settings, QStringLiteral("Turno1on"), QStringLiteral("1")));
    const QString database = QDir(dados).filePath(QStringLiteral("QM7305.sqlite"));

    QProcess service;
    service.setProcessChannelMode(QProcess::MergedChannels);
    service.start(QStringLiteral(QM_CLI_BINARY), {"--dados", dados, "--port", link, "schedule", "run"});
    ASSERT_TRUE(service.waitForStarted(10000));
    QString serviceOut;
    for (QDeadlineTimer deadline(15000); !serviceOut.contains(QStringLiteral("Coleta automatica ativada"));) {
        ASSERT_FALSE(deadline.hasExpired() || service.state() == QProcess::NotRunning) << serviceOut.toStdString();
        service.waitForReadyRead(100);
        serviceOut += QString::fromUtf8(service.readAll());
    }

    // A collection on the pseudo-terminal's own name: refused at the first exchange.
    const LockRun refused = lockCli({"--dados", dados, "--port", device, "collect", "--units", "1,2"});
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.out, QStringLiteral("Porta em uso por outro programa (") + node
                               + QStringLiteral("). E031\n"
                                                "Coleta interrompida. Colete novamente os servos: 1, 2\n"
                                                "Info Algum servo selecionado gerou erro\n"
                                                "Info Verifique o erro ocorrido no arquivo de log\n"
                                                "Enderecos Selecionados  * 1 * 2\n"))
        << refused.out.toStdString();
    EXPECT_EQ(test::tallyRows(database).rows, 0);

    // A second service under the pseudo-terminal's name is refused too.
    const LockRun second = lockCli({"--dados", dados, "--port", device, "schedule", "run"});
    EXPECT_EQ(second.code, 1);
    EXPECT_EQ(second.out, QStringLiteral("A porta ") + device + QStringLiteral(" esta em uso por outro programa (")
                              + node + QStringLiteral("). Coleta automatica nao iniciada.\n"));

    service.terminate(); // SIGTERM
    ASSERT_TRUE(service.waitForFinished(15000));
    serviceOut += QString::fromUtf8(service.readAll());
    EXPECT_EQ(service.exitCode(), 0) << serviceOut.toStdString();
    EXPECT_FALSE(serviceOut.contains(QStringLiteral("iniciada"))) << serviceOut.toStdString();

    // The line is free: the same collection stores every row, each once.
    const LockRun collected = lockCli({"--dados", dados, "--port", device, "collect", "--units", "1,2"});
    EXPECT_EQ(collected.code, 0) << collected.out.toStdString();
    const test::RowTally tally = test::tallyRows(database);
    EXPECT_GT(tally.rows, 0);
    EXPECT_EQ(tally.distinctRows, tally.rows) << "a row stored twice";
    EXPECT_EQ(tally.units, 2);

    sim.terminate();
    if (!sim.waitForFinished(5000))
        sim.kill();
}

} // namespace
} // namespace qm
