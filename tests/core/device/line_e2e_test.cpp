// A line change end to end: qm7305-cli against the unit simulator on a
// pseudo-terminal, whose units read the program's line settings from it.

#include "core/common/work_dir.h"
#include "core/settings/settings_file.h"
#include "core/settings/work_dir_setup.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace qm {
namespace {

// Holds the exit code, or -1 when the CLI did not exit normally, and the CLI's standard output.
struct CliRun {
    int code = -1;
    QString out;
};

// Runs the CLI on the given work directory and serial device, with the test's arguments after
// --dados and --port, and waits up to 30 s.
CliRun cli(const QString &dados, const QString &device, const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(QM_CLI_BINARY), QStringList{"--dados", dados, "--port", device} + args);
    p.waitForFinished(30000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput())};
}

TEST(LineChangeEndToEnd, AfterTheBroadcastTheProgramAndTheUnitsStillTalk)
{
    QProcess sim;
    sim.start(QStringLiteral(QM_SIM_BINARY), {QStringLiteral("--sim-units"), QStringLiteral("2")});
    // The simulator prints its pseudo-terminal path first, so the test waits for output before
    // reading the line.
    ASSERT_TRUE(sim.waitForStarted(10000) && sim.waitForReadyRead(10000));
    const QString device = QString::fromLocal8Bit(sim.readLine()).trimmed();
    QTemporaryDir tmp;
    const QString dados = tmp.filePath(QStringLiteral("dados"));
    QString error;
    ASSERT_TRUE(makeWorkDir(dados, &error)) << error.toStdString();

    const CliRun change = cli(dados, device, {"--yes", "line", "set", "--baud", "19200", "--frame", "8N1"});
    EXPECT_EQ(change.code, 0) << change.out.toStdString();
    // The new line setting shows as Config 17.
    EXPECT_TRUE(change.out.contains("Config: 17  BaudRate: 19200  Formato: 8N1  Horario Verao: off"))
        << change.out.toStdString();

    // Two commands joined by "+" in one run, a write and then a read of unit 2, which answers only
    // at the new line setting.
    const CliRun talk = cli(dados, device, {"watchdog", "set", "2", "60", "300", "+", "watchdog", "read", "2"});
    EXPECT_EQ(talk.code, 0) << talk.out.toStdString();
    EXPECT_TRUE(talk.out.contains("horimetro: 60 s  Contador: 300 s")) << talk.out.toStdString();

    // A program left at the old setting is not heard.
    ASSERT_TRUE(settings::writeKey(WorkDir{dados}.settingsPath(), "Config", "0"));
    // With Config back at 0 the CLI talks at the old setting, the switched unit stays silent, and
    // the exit code is 1.
    const CliRun old = cli(dados, device, {"watchdog", "read", "2"});
    EXPECT_EQ(old.code, 1) << old.out.toStdString();

    // Stops the simulator, and kills it if it has not exited within 5 s.
    sim.terminate();
    if (!sim.waitForFinished(5000))
        sim.kill();
}

} // namespace
} // namespace qm
