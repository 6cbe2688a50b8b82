// qm7305-cli and a plant's database: a line named, its single PC's history
// copied into the server once, and an office directory without a converter
// reading the same figures by the line's name.

#include "core/store/tables.h"
#include "support/stored_events.h"
#include "support/test_database.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace qm::test {
namespace {

struct CliRun {
    int code = -1;
    QString out, err;
};

CliRun cli(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(QM_CLI_BINARY), args);
    CliRun r;
    if (!p.waitForFinished(60000))
        return r;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

TEST(CliPlant, LineNamesAndCopyingAnUnnamedLineAreChecked)
{
    QTemporaryDir tmp;
    const QString dados = tmp.filePath(QStringLiteral("dados"));
    ASSERT_EQ(cli({"init", "--dados", dados}).code, 0);
    CliRun r = cli({"--dados", dados, "linha", "show"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "\n") << "the unnamed line";
    r = cli({"--dados", dados, "db", "copy", "--to", "postgresql://qm7305@127.0.0.1:9/qm7305"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "De antes um nome a linha deste diretorio: qm7305-cli linha set NOME\n");
    r = cli({"--dados", dados, "linha", "set", " prensas"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "Nome de linha invalido: ate 40 caracteres, sem caracteres de controle nem espacos nas pontas\n");
}

TEST(CliPlant, APasswordInTheServerPathIsRefusedAndNeverPrinted)
{
    QTemporaryDir tmp;
    const QString dados = tmp.filePath(QStringLiteral("dados"));
    ASSERT_EQ(cli({"init", "--dados", dados}).code, 0);
    QFile settings(dados + QStringLiteral("/QM7305Konfg.txt"));
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const QByteArray before = settings.readAll();
    settings.close();
    for (const char *url :
         {"postgresql://qm:secret@127.0.0.1:9/plant", "postgresql://qm@127.0.0.1:9/plant?password=secret"}) {
        SCOPED_TRACE(url);
        const CliRun r = cli({"--dados", dados, "--yes", "dbpath", "set", QString::fromUtf8(url)});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, QString());
        EXPECT_EQ(r.err, "a senha nao vai no caminho do banco: use o arquivo de senhas do PostgreSQL "
                         "(~/.pgpass ou PGPASSFILE)\n");
        ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
        EXPECT_EQ(settings.readAll(), before);
        settings.close();
    }
    // One an earlier version wrote is not shown, and a failure names the server.
    const QByteArray kept = QString::fromUtf8(before)
                                .replace(QRegularExpression(QStringLiteral("Caminho=[^\r\n]*")),
                                         QStringLiteral("Caminho=postgresql://qm:secret@127.0.0.1:9/plant"))
                                .toUtf8();
    ASSERT_TRUE(kept.contains("secret"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
    settings.write(kept);
    settings.close();
    CliRun r = cli({"--dados", dados, "dbpath", "show"});
    EXPECT_EQ(r.out, "Caminho=postgresql://qm@127.0.0.1:9/plant\npostgresql://qm@127.0.0.1:9/plant\n");
    EXPECT_FALSE(r.err.contains(QStringLiteral("secret"))) << r.err.toStdString();
    r = cli({"--dados", dados, "--port", "SIM", "--sim-units", "1", "--yes", "hourmeter", "reset", "1"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "falha no banco de dados QM7305.sqlite. E026\nBanco de dados nao encontrado: 127.0.0.1/plant\n"
                     "Enderecos Selecionados  * 1\n");
}

TEST(CliPlant, ACopiedLineReadsAlikeFromAnOfficeDirectory)
{
    TestDatabase db(Backend::PostgreSQL);
    QM_REQUIRE_DATABASE(db);
    QTemporaryDir tmp;
    const QString line = tmp.filePath(QStringLiteral("linha"));
    const QString office = tmp.filePath(QStringLiteral("escritorio"));
    ASSERT_EQ(cli({"init", "--dados", line}).code, 0);
    ASSERT_EQ(cli({"init", "--dados", office}).code, 0);
    const QStringList sim{"--dados", line, "--port", "SIM", "--sim-units", "2"};
    ASSERT_EQ(cli(sim + QStringList{"collect", "--units", "1,2"}).code, 0);

    // Named after its rows were written: they go with the name.
    CliRun r = cli({"--dados", line, "linha", "set", "prensas"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.err, "Linha: prensas\n");
    EXPECT_EQ(cli({"--dados", line, "linha", "show"}).out, "prensas\n");
    {
        // Every table's rows, the machine states too.
        Database file;
        ASSERT_TRUE(file.open(QDir(line).filePath(QStringLiteral("QM7305.sqlite"))));
        QSqlQuery q(file.connection());
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT Linha, COUNT(*) > 0 FROM tbEstados GROUP BY Linha")));
        QStringList lines;
        while (q.next())
            lines << q.value(0).toString() + ":" + q.value(1).toString();
        EXPECT_EQ(lines, QStringList{"prensas:1"});
    }

    r = cli({"--dados", line, "db", "copy", "--to", db.path()});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(
        QRegularExpression(QStringLiteral("^tbHorimetro;[1-9][0-9]*\\r?$"), QRegularExpression::MultilineOption)))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Geral;8\n"))) << r.out.toStdString();
    {
        // The reporting view has the line's states at once, as its own file has them.
        Database file, server;
        ASSERT_TRUE(file.open(QDir(line).filePath(QStringLiteral("QM7305.sqlite"))));
        ASSERT_TRUE(server.open(db.path())) << server.lastError().toStdString();
        const auto states = stateViewRows(server.connection(), QStringLiteral("prensas"));
        EXPECT_EQ(states, stateViewRows(file.connection(), QStringLiteral("prensas")));
        EXPECT_FALSE(states.empty());
    }
    // Again: nothing new, nothing copied twice.
    r = cli({"--dados", line, "db", "copy", "--to", db.path()});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "tbFalhas;0\ntbHorimetro;0\n");

    ASSERT_EQ(cli({"--dados", office, "--yes", "dbpath", "set", db.path()}).code, 0);
    EXPECT_EQ(cli({"--dados", office, "linhas", "list"}).out, "prensas\n");
    const QString to = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
    const QString from = QDate::currentDate().addDays(-20).toString(QStringLiteral("dd/MM/yyyy"));
    const QStringList range{"--units", "1,2", "--from", from, "--to", to};
    const CliRun here = cli(sim + QStringList{"results"} + range);
    const CliRun there = cli(QStringList{"--dados", office, "results", "--line", "prensas"} + range);
    ASSERT_EQ(here.code, 0) << here.err.toStdString();
    ASSERT_EQ(there.code, 0) << there.err.toStdString();
    EXPECT_EQ(there.out.toStdString(), here.out.toStdString());
    EXPECT_EQ(there.out.count(QLatin1Char('\n')), 3) << "header and two machines";
    // The same events, numbered by the server.
    const CliRun events = cli({"--dados", office, "events", "list", "--line", "prensas", "--units", "2"});
    EXPECT_EQ(events.out.count(QLatin1Char('\n')),
              cli({"--dados", line, "events", "list", "--units", "2"}).out.count(QLatin1Char('\n')));
    EXPECT_GT(events.out.count(QLatin1Char('\n')), 1);
}

TEST(CliPlant, StatesThatCannotBeWrittenFailTheCopyAndTheNextCopyWritesThem)
{
    QTemporaryDir tmp;
    const QString line = tmp.filePath(QStringLiteral("linha"));
    const QString plant = tmp.filePath(QStringLiteral("planta"));
    ASSERT_EQ(cli({"init", "--dados", line}).code, 0);
    ASSERT_EQ(cli({"init", "--dados", plant}).code, 0);
    ASSERT_EQ(cli({"--dados", line, "--port", "SIM", "--sim-units", "2", "collect", "--units", "1,2"}).code, 0);
    ASSERT_EQ(cli({"--dados", line, "linha", "set", "prensas"}).code, 0);
    // A plant's database in a file; its states table refuses rows.
    const QString target = QDir(plant).filePath(QStringLiteral("QM7305.sqlite"));
    Database file, copied;
    ASSERT_TRUE(file.open(QDir(line).filePath(QStringLiteral("QM7305.sqlite"))));
    ASSERT_TRUE(copied.open(target));
    QSqlQuery q(copied.connection());
    ASSERT_TRUE(q.exec(QStringLiteral("CREATE TRIGGER recusa BEFORE INSERT ON tbEstados "
                                      "BEGIN SELECT RAISE(ABORT, 'estados recusados'); END")));

    CliRun r = cli({"--dados", line, "db", "copy", "--to", target});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "Copiado para " + target
                         + " como linha prensas, mas os estados das maquinas nao foram calculados (unidade 1: "
                           "estados recusados Unable to fetch row); rode db copy de novo para calcula-los\n");
    // The rows are in, said as such.
    EXPECT_TRUE(r.out.contains(
        QRegularExpression(QStringLiteral("^tbHorimetro;[1-9][0-9]*$"), QRegularExpression::MultilineOption)))
        << r.out.toStdString();
    EXPECT_EQ(stateViewRows(copied.connection(), QStringLiteral("prensas")), std::vector<std::string>{});

    ASSERT_TRUE(q.exec(QStringLiteral("DROP TRIGGER recusa")));
    r = cli({"--dados", line, "db", "copy", "--to", target});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "tbFalhas;0\ntbHorimetro;0\n");
    EXPECT_EQ(r.err, "Copiado para " + target + " como linha prensas (so as linhas novas desde a ultima copia)\n");
    const auto states = stateViewRows(copied.connection(), QStringLiteral("prensas"));
    EXPECT_EQ(states, stateViewRows(file.connection(), QStringLiteral("prensas")));
    EXPECT_FALSE(states.empty());
}

// Every record but the head, each after "LINE;".
QString rowsOfLine(const QString &csv, const QString &line)
{
    QStringList records = csv.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    records.removeFirst();
    QString rows;
    for (const QString &r : records)
        rows += line + QLatin1Char(';') + r + QStringLiteral("\r\n");
    return rows;
}

// An office whose database role may only read shows a line's due list: the
// list is made from the stored totals and nothing is written (no refused write,
// no driver noise); `ManSinal` keeps what the line's last refresh wrote.
TEST(CliPlant, AReadOnlyRoleShowsTheDueList)
{
    TestDatabase db(Backend::PostgreSQL);
    QM_REQUIRE_DATABASE(db);
    auto manSinal = [&] {
        Database d;
        EXPECT_TRUE(d.open(db.path()));
        d.setLine(QStringLiteral("prensas"));
        QStringList rows;
        MaintenanceTables(d).forEachDue(
            [&](const DueItem &i) { rows << i.Manutencao + " " + QString::number(i.TempoRes); });
        return rows;
    };
    {
        Database d;
        ASSERT_TRUE(d.open(db.path()));
        d.setLine(QStringLiteral("prensas"));
        ASSERT_TRUE(MachineTable(d).put(1, QStringLiteral("Prensa 1")));
        MaintenanceTables t(d);
        ASSERT_TRUE(t.enroll(1, QStringLiteral("Prensa 1")));
        MaintenanceUnit u = *t.unit(1);
        u.TotOn = 150;
        ASSERT_TRUE(t.saveTotals(u));
        ASSERT_TRUE(t.addItem({0, 1, QStringLiteral("Troca de oleo"), 100, 0, std::nullopt}));
        // The line's last refresh, before the item was due.
        ASSERT_TRUE(t.rebuildDueList({}));
    }
    const QString schema = db.path().section(QStringLiteral("search_path%3D"), 1);
    ASSERT_FALSE(schema.isEmpty()) << db.path().toStdString();
    const QString role = schema + QStringLiteral("_leitura");
    ServerConnection admin;
    ASSERT_TRUE(admin.exec("CREATE ROLE " + role + " LOGIN"));
    ASSERT_TRUE(admin.exec("GRANT USAGE ON SCHEMA " + schema + " TO " + role));
    ASSERT_TRUE(admin.exec("GRANT SELECT ON ALL TABLES IN SCHEMA " + schema + " TO " + role));
    QUrl url(db.path());
    url.setUserName(role);

    QTemporaryDir tmp;
    const QString office = tmp.filePath(QStringLiteral("escritorio"));
    ASSERT_EQ(cli({"init", "--dados", office}).code, 0);
    CliRun r = cli({"--dados", office, "--yes", "dbpath", "set", url.toString()});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    for (const QStringList &how : {QStringList{"--line", "prensas"}, QStringList{"--all-lines"}}) {
        SCOPED_TRACE(how.join(' ').toStdString());
        r = cli(QStringList{"--dados", office, "maintenance", "due"} + how);
        EXPECT_EQ(r.code, 0);
        const QString row = QStringLiteral("1;Prensa 1;Troca de oleo;0,000;-50,00\r\n");
        EXPECT_EQ(r.out, how.first() == "--all-lines"
                             ? "Linha;Endereco;NomeServo;Manutencao;Periodo;TempoRes\r\nprensas;" + row
                             : "Endereco;NomeServo;Manutencao;Periodo;TempoRes\r\n" + row);
        // The list's status and the status lines, nothing else.
        EXPECT_EQ(r.err, (how.first() == "--all-lines" ? "Linha prensas: " : "")
                             + QStringLiteral("1 manutencao(oes) vencida(s).\nInfo3 \n"));
    }
    EXPECT_EQ(manSinal(), QStringList{});

    admin.exec("DROP OWNED BY " + role);
    admin.exec("DROP ROLE " + role);
}

TEST(CliPlant, AllLinesListOneDocumentThatAgreesWithEachLine)
{
    TestDatabase db(Backend::PostgreSQL);
    QM_REQUIRE_DATABASE(db);
    QTemporaryDir tmp;
    const QString office = tmp.filePath(QStringLiteral("escritorio"));
    ASSERT_EQ(cli({"init", "--dados", office}).code, 0);
    ASSERT_EQ(cli({"--dados", office, "--yes", "dbpath", "set", db.path()}).code, 0);
    // Two lines collecting straight into the server: their machines get there with their first start.
    for (const auto &[line, units] : {std::pair{"prensas", "1,2"}, std::pair{"tornos", "1,2,3"}}) {
        const QString dados = tmp.filePath(QString::fromLatin1(line));
        ASSERT_EQ(cli({"init", "--dados", dados}).code, 0);
        ASSERT_EQ(cli({"--dados", dados, "linha", "set", line}).code, 0);
        ASSERT_EQ(cli({"--dados", dados, "--yes", "dbpath", "set", db.path()}).code, 0);
        const CliRun r = cli({"--dados", dados, "--port", "SIM", "--sim-units", "3", "collect", "--units", units});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
    }
    // The office's own unnamed directory is no line of the plant.
    EXPECT_EQ(cli({"--dados", office, "linhas", "list"}).out, "prensas\ntornos\n");

    const QString to = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
    const QString from = QDate::currentDate().addDays(-20).toString(QStringLiteral("dd/MM/yyyy"));
    const QStringList range{"--from", from, "--to", to};
    const QStringList machines{"--units", "1,2,3,4,5,6,7,8"};
    const QStringList noUnits;
    struct Case {
        QStringList command;
        QStringList perLineUnits;
    };
    for (const Case &k : {Case{QStringList{"results"} + range, machines},
                          Case{QStringList{"timeline"} + range, machines}, Case{{"events", "list"}, noUnits},
                          Case{{"faults", "list"}, noUnits}, Case{{"maintenance", "due"}, noUnits}}) {
        SCOPED_TRACE(k.command.join(QLatin1Char(' ')).toStdString());
        const QString csv = tmp.filePath(QStringLiteral("todas.csv"));
        const CliRun all = cli(QStringList{"--dados", office} + k.command + QStringList{"--all-lines", "--csv", csv});
        ASSERT_EQ(all.code, 0) << all.err.toStdString();
        QString expected;
        for (const QString line : {"prensas", "tornos"}) {
            const CliRun one =
                cli(QStringList{"--dados", office} + k.command + k.perLineUnits + QStringList{"--line", line});
            ASSERT_EQ(one.code, 0) << one.err.toStdString();
            if (expected.isEmpty())
                expected =
                    QStringLiteral("Linha;") + one.out.section(QStringLiteral("\r\n"), 0, 0) + QStringLiteral("\r\n");
            expected += rowsOfLine(one.out, line);
        }
        QFile file(csv);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        file.close();
        file.remove();
        EXPECT_EQ(written.toStdString(), ("\xEF\xBB\xBF" + expected.toUtf8()).toStdString());
        // Events and faults go to the file instead, as they do for one line.
        const bool instead =
            k.command.first() == QLatin1String("events") || k.command.first() == QLatin1String("faults");
        EXPECT_EQ(all.out.toStdString(), instead ? std::string() : expected.toStdString());
    }

    const CliRun events = cli({"--dados", office, "events", "list", "--all-lines", "--format", "json"});
    ASSERT_EQ(events.code, 0);
    const QJsonArray rows = QJsonDocument::fromJson(events.out.toUtf8()).array();
    QStringList lines;
    for (const QJsonValue &v : rows)
        lines << v[QStringLiteral("Linha")].toString();
    lines.removeDuplicates();
    EXPECT_EQ(lines, (QStringList{"prensas", "tornos"}));

    CliRun r = cli({"--dados", office, "results", "--all-lines", "--line", "tornos", "--from", from, "--to", to});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "--line e --all-lines: escolha um dos dois\n");
    r = cli({"--dados", office, "results", "--all-lines", "--units", "200", "--from", from, "--to", to});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "Nenhuma linha tem maquinas nos enderecos pedidos\nInfo3 \n");
    EXPECT_EQ(r.out, "");
    r = cli({"--dados", office, "maintenance", "due", "--all-lines", "--refresh"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "--refresh e --pdf sao de uma linha; nao se usam com --all-lines\n");
}

} // namespace
} // namespace qm::test
