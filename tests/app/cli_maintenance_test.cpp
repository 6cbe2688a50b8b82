// qm7305-cli's maintenance commands on the simulator: a plan, the due list with a
// unit that does not answer, and the PDF report read back as text.

#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace qm {
namespace {

int runProgram(const QString &program, const QStringList &args, QString *output)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(60000))
        return -1;
    *output = QString::fromUtf8(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

TEST(CliMaintenance, HoursTakeACommaOrAPointAsTheDecimalSeparator)
{
    QTemporaryDir tmp;
    const QString dados = tmp.filePath(QStringLiteral("dados"));
    QString out;
    ASSERT_EQ(runProgram(QStringLiteral(QM_CLI_BINARY), {"init", "--dados", dados}, &out), 0) << out.toStdString();
    const QStringList sim{"--dados", dados, "--port", "SIM", "--sim-units", "1"};
    auto cli = [&](const QStringList &args) { return runProgram(QStringLiteral(QM_CLI_BINARY), sim + args, &out); };
    ASSERT_EQ(cli({"maintenance", "enrol", "1"}), 0) << out.toStdString();
    ASSERT_EQ(cli({"maintenance", "add", "1", "Oleo", "1.500", "+", "maintenance", "add", "1", "Filtro", "0,009"}), 0)
        << out.toStdString();
    EXPECT_EQ(cli({"maintenance", "add", "1", "Correia", "1.500,5"}), 2);
    EXPECT_EQ(out, "Horas invalidas: 1.500,5\n");

    QStringList periods;
    {
        auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("cli_hours"));
        db.setDatabaseName(dados + "/QM7305.sqlite");
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT Manutencao, Periodo FROM ManTempo ORDER BY ID")));
        while (q.next())
            periods << q.value(0).toString() + " " + QString::number(q.value(1).toDouble());
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("cli_hours"));
    EXPECT_EQ(periods, (QStringList{"Oleo 1.5", "Filtro 0.009"}));
}

TEST(CliMaintenance, PlanDueListCsvAndPdf)
{
    QTemporaryDir tmp;
    const QString dados = tmp.filePath(QStringLiteral("dados"));
    QString out;
    ASSERT_EQ(runProgram(QStringLiteral(QM_CLI_BINARY), {"init", "--dados", dados}, &out), 0) << out.toStdString();
    const QStringList sim{"--dados", dados, "--port", "SIM", "--sim-units", "2"};
    auto cli = [&](const QStringList &args) { return runProgram(QStringLiteral(QM_CLI_BINARY), sim + args, &out); };

    ASSERT_EQ(cli({"maintenance", "enrol", "1", "+", "maintenance", "enrol", "3"}), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("Prensa 1 foi selecionada com sucesso.")) << out.toStdString();
    EXPECT_EQ(cli({"maintenance", "enrol", "1"}), 1);
    EXPECT_TRUE(out.contains("Este servo ja esta selecionado, selecione outro. W17")) << out.toStdString();
    ASSERT_EQ(cli({"maintenance", "add", "1", "Troca de oleo", "100", "+", "maintenance", "add", "3", "Correia", "50"}),
              0)
        << out.toStdString();
    EXPECT_EQ(cli({"maintenance", "add", "2", "Filtro", "10"}), 1); // not enrolled

    {
        // The unit has worked 150 hours since the item was planned.
        auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("cli_maintenance"));
        db.setDatabaseName(dados + "/QM7305.sqlite");
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(QSqlQuery(db).exec(QStringLiteral("UPDATE Manutencao SET TotOn = 150 WHERE Endereco = 1")));
        ASSERT_TRUE(QSqlQuery(db).exec(QStringLiteral("UPDATE Manutencao SET TotOn = 20 WHERE Endereco = 3")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("cli_maintenance"));

    const QString pdf = tmp.filePath(QStringLiteral("vencidas.pdf"));
    const QString csv = tmp.filePath(QStringLiteral("vencidas.csv"));
    // Unit 3 is not on the line: it keeps its stored totals, is named, and the
    // command reports the failure; the list and its files are still made.
    EXPECT_EQ(cli({"maintenance", "due", "--refresh", "--pdf", pdf, "--csv", csv}), 1);
    // Unit 1's hour meter (the simulator's, on the present time) adds its hours
    // to the 150 planted: the item is overdue by 50 hours or more.
    // The list on standard output is the CSV of the file, without the byte-order mark.
    const QRegularExpression due(QStringLiteral("\r\n1;Prensa 1;Troca de oleo;0,000;-(\\d+,\\d\\d)\r\n"));
    const auto m = due.match(out);
    ASSERT_TRUE(m.hasMatch()) << out.toStdString();
    const QString late = m.captured(1);
    const double lateHours = QString(late).replace(',', '.').toDouble();
    EXPECT_GE(lateHours, 50.0) << late.toStdString();
    EXPECT_TRUE(out.contains("1 manutencao(oes) vencida(s). Sem resposta (totais anteriores): 3 - Torno CNC 3"))
        << out.toStdString();

    QFile c(csv);
    ASSERT_TRUE(c.open(QIODevice::ReadOnly));
    EXPECT_EQ(c.readAll(), "\xEF\xBB\xBF"
                           "Endereco;NomeServo;Manutencao;Periodo;TempoRes\r\n"
                           "1;Prensa 1;Troca de oleo;0,000;-"
                               + late.toUtf8() + "\r\n");
    const QString lateCsv = QLocale().toString(lateHours, 'f', 2);

    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    ASSERT_EQ(runProgram(pdftotext, {"-layout", pdf, "-"}, &out), 0) << out.toStdString();
    const QString text = out.simplified();
    EXPECT_TRUE(text.contains("Vanteko QM-7305 - Lista de Manutencao vencida")) << text.toStdString();
    EXPECT_TRUE(text.contains("1 - Prensa 1 Troca de oleo 0,000 -" + lateCsv)) << text.toStdString();
    EXPECT_FALSE(text.contains("Correia")) << text.toStdString();

    // Restarting the item (the question answered by --yes) clears it from the list.
    ASSERT_EQ(cli({"maintenance", "list", "1"}), 0);
    const QString id = out.section(QLatin1Char('\n'), 1, 1).trimmed().section(QLatin1Char('\t'), 0, 0);
    // The list writes the hours without trailing zeros (-239,5 where the CSV has -239,50): the same figure.
    const auto listed =
        QRegularExpression(QStringLiteral("\tTroca de oleo\t100\t0\t-(\\d+(?:,\\d+)?)\tVENCIDA")).match(out);
    ASSERT_TRUE(listed.hasMatch()) << out.toStdString();
    EXPECT_NEAR(listed.captured(1).replace(',', '.').toDouble(), lateHours, 0.005) << out.toStdString();
    ASSERT_EQ(cli({"--yes", "maintenance", "restart", "1", id}), 0) << out.toStdString();
    ASSERT_EQ(cli({"maintenance", "due"}), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("0 manutencao(oes) vencida(s).")) << out.toStdString();
}

} // namespace
} // namespace qm
