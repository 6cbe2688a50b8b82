// `qm7305-cli faults ...` as a real process against the simulator on a
// pseudo-terminal, with the fault register of one unit forced.

#include "core/settings/work_dir_setup.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace qm {
namespace {

// Result of one CLI run; `code` stays -1 when the process fails to start or does not finish in
// time, so exit-code checks fail on a hung run.
struct FaultsRun {
    int code = -1;
    QString out; // the data
    QString err; // the messages
};

FaultsRun faultsCli(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(QM_CLI_BINARY), args);
    FaultsRun r;
    // A run that has not finished within 60 seconds is returned as is, with code -1 and no output
    // read.
    if (!p.waitForFinished(60000))
        return r;
    r.code = p.exitCode();
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

TEST(FaultsCli, PollListNoteAndClear)
{
    QProcess sim;
    // Two simulated units, with a fault forced on unit 2; the first line the simulator prints is
    // the device the CLI is given as `--port`.
    sim.start(QStringLiteral(QM_SIM_BINARY), {"--sim-units", "2", "--fault", "2=wdt:2"});
    // Waiting for output means the device line is there before it is read.
    ASSERT_TRUE(sim.waitForStarted(10000) && sim.waitForReadyRead(10000));
    const QString device = QString::fromLocal8Bit(sim.readLine()).trimmed();
    QTemporaryDir tmp;
    const QString dados = tmp.filePath("dados");
    QString error;
    ASSERT_TRUE(makeWorkDir(dados, &error)) << error.toStdString();
    ASSERT_TRUE(QFile::exists(QDir(dados).filePath("Tada.wav")));
    const QStringList base{"--dados", dados, "--port", device};

    FaultsRun poll = faultsCli(base + QStringList{"faults", "poll", "--units", "1,2"});
    // Exit code 3 here, with unit 2 in fault; polling unit 1 alone, which is ok, exits 0.
    EXPECT_EQ(poll.code, 3) << poll.out.toStdString();
    EXPECT_TRUE(poll.out.contains("Unidade 1 (")) << poll.out.toStdString();
    EXPECT_TRUE(poll.out.contains("): ok\n"));
    EXPECT_TRUE(poll.out.contains("): Horimetro\n"));
    EXPECT_EQ(faultsCli(base + QStringList{"faults", "poll", "--units", "1"}).code, 0);

    const QString csv = tmp.filePath("falhas.csv");
    // Row 2 is unit 2's row from the first poll; the words after the id are joined with a space
    // into the note.
    FaultsRun note = faultsCli(base + QStringList{"faults", "note", "2", "correia", "rompida"});
    EXPECT_EQ(note.code, 0) << note.out.toStdString();
    FaultsRun list = faultsCli(base + QStringList{"faults", "list", "--from", "01/01/2000", "--csv", csv});
    EXPECT_EQ(list.code, 0) << list.err.toStdString();
    EXPECT_TRUE(list.out.isEmpty()) << list.out.toStdString();
    // Three rows: two from the first poll and one from the second. Messages go to standard error,
    // so standard output stays empty when `--csv` is given.
    EXPECT_EQ(list.err, "CSV gravado: " + csv + "\n3 linhas gravadas em " + csv + "\n");
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray file = f.readAll();
    // The file starts with the UTF-8 byte order mark and ends its lines with CRLF; past the 3 mark
    // bytes it holds the header and three rows.
    ASSERT_TRUE(file.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(file.mid(3)).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4);
    const QString header = "id;Endereco;NomeServo;Data_Tx;Hora_Tx;Estado_Servo;Motivo_Falha";
    EXPECT_EQ(lines[0], header);
    EXPECT_TRUE(lines[2].startsWith("2;2;")) << lines[2].toStdString();
    EXPECT_TRUE(lines[2].endsWith(";Horimetro;correia rompida")) << lines[2].toStdString();
    // The same rows on standard output, without the mark; "--since" is the earlier name of "--from".
    EXPECT_EQ(faultsCli(base + QStringList{"faults", "list", "--since", "01/01/2000"}).out.toUtf8(), file.mid(3));
    // A date range that takes in no row leaves only the header.
    EXPECT_EQ(faultsCli(base + QStringList{"faults", "list", "--from", "01/01/2099"}).out, header + "\r\n");
    EXPECT_EQ(faultsCli(base + QStringList{"faults", "list", "--to", "31/12/1999"}).out, header + "\r\n");

    // Without --yes the question is answered "no": nothing is erased.
    FaultsRun keep = faultsCli(base + QStringList{"faults", "clear"});
    EXPECT_EQ(keep.code, 1);
    EXPECT_EQ(keep.err, "Apagar toda a Tabela de Falhas ? [nao]\n");
    EXPECT_TRUE(keep.out.isEmpty());
    // With `--yes` the question is answered yes and the table is emptied.
    EXPECT_EQ(faultsCli(QStringList{"--yes"} + base + QStringList{"faults", "clear"}).code, 0);
    EXPECT_EQ(faultsCli(base + QStringList{"faults", "list"}).out, header + "\r\n");
    sim.terminate();
    sim.waitForFinished(5000);
}

} // namespace
} // namespace qm
