// `qm7305-cli faults ...` as a real process against the simulator on a
// pseudo-terminal, with the fault register of one unit forced.

#include "core/store/work_dir_setup.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace qm {
namespace {

struct CliRun {
    int code = -1;
    QString out;
};

CliRun cli(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(QM_CLI_BINARY), args);
    CliRun r;
    if (!p.waitForFinished(60000))
        return r;
    r.code = p.exitCode();
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    return r;
}

TEST(FaultsCli, PollListNoteAndClear)
{
    QProcess sim;
    sim.start(QStringLiteral(QM_SIM_BINARY), {"--units", "2", "--fault", "2=wdt:2"});
    ASSERT_TRUE(sim.waitForStarted(10000) && sim.waitForReadyRead(10000));
    const QString device = QString::fromLocal8Bit(sim.readLine()).trimmed();
    QTemporaryDir tmp;
    const QString dados = tmp.filePath("dados");
    QString error;
    ASSERT_TRUE(makeWorkDir(dados, &error)) << error.toStdString();
    ASSERT_TRUE(QFile::exists(QDir(dados).filePath("Tada.wav")));
    const QStringList base{"--dados", dados, "--port", device};

    CliRun poll = cli(base + QStringList{"faults", "poll", "--units", "1,2"});
    EXPECT_EQ(poll.code, 3) << poll.out.toStdString();
    EXPECT_TRUE(poll.out.contains("Unidade 1 (")) << poll.out.toStdString();
    EXPECT_TRUE(poll.out.contains("): ok\n"));
    EXPECT_TRUE(poll.out.contains("): Horimetro\n"));
    EXPECT_EQ(cli(base + QStringList{"faults", "poll", "--units", "1"}).code, 0);

    const QString csv = tmp.filePath("falhas.csv");
    CliRun note = cli(base + QStringList{"faults", "note", "2", "correia", "rompida"});
    EXPECT_EQ(note.code, 0) << note.out.toStdString();
    CliRun list = cli(base + QStringList{"faults", "list", "--since", "01/01/2000", "--csv", csv});
    EXPECT_EQ(list.code, 0) << list.out.toStdString();
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], "id,Endereco,NomeServo,Data_Tx,Hora_Tx,Estado_Servo,Motivo_Falha");
    EXPECT_TRUE(lines[2].startsWith("2,2,")) << lines[2].toStdString();
    EXPECT_TRUE(lines[2].endsWith(",Horimetro,correia rompida")) << lines[2].toStdString();
    EXPECT_TRUE(cli(base + QStringList{"faults", "list", "--since", "01/01/2099"}).out.isEmpty());

    // Without --yes the question is answered "no": nothing is erased.
    CliRun keep = cli(base + QStringList{"faults", "clear"});
    EXPECT_EQ(keep.code, 1);
    EXPECT_EQ(keep.out, "Apagar toda a Tabela de Falhas ? [nao]\n");
    EXPECT_EQ(cli(QStringList{"--yes"} + base + QStringList{"faults", "clear"}).code, 0);
    EXPECT_TRUE(cli(base + QStringList{"faults", "list"}).out.isEmpty());
    sim.terminate();
    sim.waitForFinished(5000);
}

} // namespace
} // namespace qm
