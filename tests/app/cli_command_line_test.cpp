// The command lines of qm7305-cli and qm7305-sim as scripts use them: the
// parser's answers, data on standard output and messages on the error stream,
// the one CSV format and JSON, and the schedule written from the command line.

#include "core/common/text_file.h"
#include "core/settings/settings_file.h"
#include "support/qt_print.h"

#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace qm {
namespace {

// The outcome of one child process. code stays -1 when the process times out or does not exit
// normally, and the two streams are kept apart for the stdout/stderr checks.
struct Finished {
    int code = -1;
    QByteArray out;
    QByteArray err;
};

// `locale`, when given, is the program's LC_ALL and LANG.
Finished run(const QString &program, const QStringList &args, const QString &locale = QString())
{
    QProcess p;
    // The environment is copied only when a locale is given, with LC_ALL and LANG both set to it;
    // otherwise the child inherits this process's environment.
    if (!locale.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LC_ALL"), locale);
        env.insert(QStringLiteral("LANG"), locale);
        p.setProcessEnvironment(env);
    }
    p.start(program, args);
    Finished r;
    // Waits up to 60 s; a child that has not finished by then leaves code at -1 and both outputs
    // empty.
    if (!p.waitForFinished(60000))
        return r;
    // A crash counts as -1 rather than its exit code, so it can never match an expected 0, 1 or 2.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// Runs the program at the path that QM_CLI_BINARY gives, with no change to the environment.
Finished cli(const QStringList &args)
{
    return run(QStringLiteral(QM_CLI_BINARY), args);
}

// The command line under the locale `locale` (LC_ALL).
Finished cliIn(const QString &locale, const QStringList &args)
{
    return run(QStringLiteral(QM_CLI_BINARY), args, locale);
}

// The exit code and both streams as one text, printed with failing expectations.
std::string show(const Finished &r)
{
    return "exit " + std::to_string(r.code) + "\nstdout:\n" + r.out.toStdString() + "\nstderr:\n" + r.err.toStdString();
}

// Reads a CSV document as a spreadsheet does: ";" between fields, quoted fields
// with doubled quotes, CRLF after every record. Fails the test on anything else.
std::vector<QStringList> readCsv(const QByteArray &data)
{
    std::vector<QStringList> records;
    const QString text = QString::fromUtf8(data);
    QStringList record;
    QString field;
    // inQuotes is true while inside a quoted field. quoted records that the current field began
    // with a quote, so that field cannot open a second quoted part after its closing quote.
    bool quoted = false, inQuotes = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (inQuotes) {
            // A doubled quote inside quotes adds one quote: "a ""b""" reads as a "b".
            if (ch == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (ch == '"') {
                inQuotes = false;
            } else {
                field += ch;
            }
        } else if (ch == '"' && field.isEmpty() && !quoted) {
            inQuotes = quoted = true;
        } else if (ch == ';') {
            record << field;
            field.clear();
            quoted = false;
        } else if (ch == '\r') {
            EXPECT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "a CR without LF at " << i;
            record << field;
            records.push_back(record);
            record.clear();
            field.clear();
            quoted = false;
            ++i;
        } else {
            // A bare LF outside quotes fails the test; inside quotes it is kept as part of the
            // field.
            EXPECT_NE(ch, QChar('\n')) << "a bare LF at " << i;
            field += ch;
        }
    }
    EXPECT_FALSE(inQuotes);
    EXPECT_TRUE(field.isEmpty() && record.isEmpty()) << "the last record has no CRLF";
    // Every record must have as many fields as the header.
    for (const QStringList &r : records)
        EXPECT_EQ(r.size(), records.front().size()) << r.join('|').toStdString();
    return records;
}

// A parse error fails the expectation and prints the data; the document returned is then null.
QJsonDocument readJson(const QByteArray &data)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << "\n" << data.toStdString();
    return doc;
}

// Each test gets a fresh data directory, made by "init" inside a temporary directory that is
// removed along with the fixture.
class CliCommandLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        dados = tmp.filePath(QStringLiteral("dados"));
        ASSERT_EQ(cli({"init", "--dados", dados}).code, 0);
    }
    // Runs against the simulated port with two units; these options come before args.
    Finished sim(const QStringList &args)
    {
        return cli(QStringList{"--dados", dados, "--port", "SIM", "--sim-units", "2"} + args);
    }

    QTemporaryDir tmp;
    QString dados;
};

// The simulator's units run three days behind the PC, as units never set do.
// Collected under four locales, the stamps are stored in one form, JSON gives
// them as ISO dates, and the operator is told each unit's offset.
TEST(CliLocales, StampsAreAlikeUnderEveryLocaleAndTheClockOffsetIsTold)
{
    // Each locale gets its own temporary data directory, so nothing carries over from one round to
    // the next.
    for (const QString locale : {"C", "pt_BR.UTF-8", "en_US.UTF-8", "de_DE.UTF-8"}) {
        SCOPED_TRACE(locale.toStdString());
        QTemporaryDir tmp;
        const QString dados = tmp.filePath(QStringLiteral("dados"));
        ASSERT_EQ(cliIn(locale, {"init", "--dados", dados}).code, 0);
        const Finished collected =
            cliIn(locale, {"--dados", dados, "--port", "SIM", "--sim-units", "2", "collect", "--units", "1,2"});
        ASSERT_EQ(collected.code, 0) << show(collected);
        const QStringList err = QString::fromUtf8(collected.err).split(QLatin1Char('\n'));
        // Each unit's offset must be a whole line of the error stream, because
        // QStringList::contains compares whole entries.
        EXPECT_TRUE(err.contains(QStringLiteral("Prensa 1 (1): relogio do servo atrasado 74:17:01 em relacao ao PC")))
            << show(collected);
        EXPECT_TRUE(err.contains(QStringLiteral("Prensa 2 (2): relogio do servo atrasado 74:17:02 em relacao ao PC")))
            << show(collected);

        const Finished csv = cliIn(locale, {"--dados", dados, "events", "list"});
        ASSERT_EQ(csv.code, 0) << show(csv);
        const auto records = readCsv(csv.out);
        ASSERT_GT(records.size(), 2u);
        // Columns are found by header name, so the test does not depend on their order.
        const int date = int(records[0].indexOf(QStringLiteral("DATATX")));
        const int time = int(records[0].indexOf(QStringLiteral("HORATX")));
        ASSERT_GE(date, 0);
        ASSERT_GE(time, 0);
        // In CSV, DATATX is day-first and HORATX is a 24-hour clock; the patterns check the shape
        // only, not whether the day exists.
        const QRegularExpression dayFirst(QStringLiteral("^[0-3][0-9]/[01][0-9]/20[0-9][0-9]$"));
        const QRegularExpression clock(QStringLiteral("^[0-2][0-9]:[0-5][0-9]:[0-5][0-9]$"));
        for (size_t i = 1; i < records.size(); ++i) {
            EXPECT_TRUE(dayFirst.match(records[i][date]).hasMatch()) << records[i][date].toStdString();
            EXPECT_TRUE(clock.match(records[i][time]).hasMatch()) << records[i][time].toStdString();
        }

        const Finished json = cliIn(locale, {"--dados", dados, "events", "list", "--format", "json"});
        ASSERT_EQ(json.code, 0) << show(json);
        const QJsonArray rows = readJson(json.out).array();
        // JSON has one row per CSV record, the header not counted, and gives DATATX as an ISO date
        // instead of the CSV's day-first form.
        ASSERT_EQ(size_t(rows.size()), records.size() - 1);
        for (const QJsonValue &row : rows)
            EXPECT_TRUE(QDate::fromString(row[QStringLiteral("DATATX")].toString(), Qt::ISODate).isValid())
                << row[QStringLiteral("DATATX")].toString().toStdString();
    }
}

TEST_F(CliCommandLine, HelpVersionUnknownOptionsAndRenamedFlags)
{
    const QString simBinary = QStringLiteral(QM_SIM_BINARY);
    const QString cliBinary = QStringLiteral(QM_CLI_BINARY);
    const struct Case {
        const char *what;
        QString program;
        QStringList args;
        int code;
        QString out; // a regular expression the whole output matches
        QString err; // the whole error stream, exactly (when not a null string)
    } cases[] = {
        {"cli --help", cliBinary, {"--help"}, 0, "Uso: qm7305-cli [\\s\\S]*Codigos de saida:[\\s\\S]*", ""},
        {"cli -h after a command", cliBinary, {"results", "-h"}, 0, "Uso: qm7305-cli [\\s\\S]*", ""},
        {"cli --version", cliBinary, {"--version"}, 0, "qm7305-cli \\d+\\.\\d+\\.\\d+\n", ""},
        {"sim --help", simBinary, {"--help"}, 0, "Uso: qm7305-sim [\\s\\S]*", ""},
        {"sim --version", simBinary, {"--version"}, 0, "qm7305-sim \\d+\\.\\d+\\.\\d+\n", ""},
        {"cli unknown global option",
         cliBinary,
         {"--foo", "machines", "list"},
         2,
         "",
         "Opcao desconhecida: --foo\nUse qm7305-cli --help para ver os comandos e as opcoes.\n"},
        {"cli unknown option of a command",
         cliBinary,
         {"machines", "list", "--bar=1"},
         2,
         "",
         "Opcao desconhecida: --bar\nUse qm7305-cli --help para ver os comandos e as opcoes.\n"},
        {"cli option without its value",
         cliBinary,
         {"--dados"},
         2,
         "",
         "Falta o valor da opcao --dados\nUse qm7305-cli --help para ver os comandos e as opcoes.\n"},
        {"cli unknown command",
         cliBinary,
         {"relogio"},
         2,
         "",
         "Comando desconhecido: relogio\nUse qm7305-cli --help para ver os comandos e as opcoes.\n"},
        {"sim unknown option", simBinary, {"--foo"}, 2, "", QString()},
        // The simulator's unit count is --sim-units; --units is a list of addresses.
        {"cli --units before the command",
         cliBinary,
         {"--units", "2", "machines", "list"},
         2,
         "",
         "Opcao desconhecida: --units\nUse qm7305-cli --help para ver os comandos e as opcoes.\n"},
        {"sim --units", simBinary, {"--units", "2"}, 2, "", QString()},
        // Address ranges of scan are --first/--last; --from/--to are dates.
        {"scan --from", cliBinary, {"--port", "SIM", "scan", "--from", "1"}, 2, "", QString()},
        // line set's frame is --frame; --format chooses what data is printed as.
        {"line set --format 8N1",
         cliBinary,
         {"line", "set", "--format", "8N1"},
         2,
         "",
         "--format: use json, csv ou texto\nUse qm7305-cli --help para ver os comandos e as opcoes.\n"},
        {"a stray word after a command",
         cliBinary,
         {"machines", "list", "todas"},
         2,
         "",
         "Uso: machines list [--format json]\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The data directory is passed to the CLI only; the simulator's cases run without it.
        const QStringList args = c.program == cliBinary ? QStringList{"--dados", dados} + c.args : c.args;
        const Finished r = run(c.program, args);
        EXPECT_EQ(r.code, c.code) << show(r);
        // anchoredPattern makes the whole standard output match, so an empty pattern requires
        // empty output.
        EXPECT_TRUE(
            QRegularExpression(QRegularExpression::anchoredPattern(c.out)).match(QString::fromUtf8(r.out)).hasMatch())
            << show(r);
        // A null err skips the exact comparison for cases whose wording is not pinned down.
        if (!c.err.isNull()) {
            EXPECT_EQ(QString::fromUtf8(r.err), c.err);
        }
        // Exit code 2 means a wrong command line, which must still write something on the error
        // stream.
        if (c.code == 2) {
            EXPECT_FALSE(r.err.isEmpty());
        }
    }

    // "--opt=value" and "--opt value" are one thing, for global and command options alike.
    const Finished spaced = cli({"--dados", dados, "--port", "SIM", "--sim-units", "2", "collect", "--units", "1,2"});
    ASSERT_EQ(spaced.code, 0) << show(spaced);
    // The same kinds of options in --opt=value form, global and command alike; the listing must
    // parse as a JSON array of 9 entries.
    const Finished joined =
        cli({"--dados=" + dados, "--port=SIM", "--sim-units=2", "machines", "list", "--format=json"});
    ASSERT_EQ(joined.code, 0) << show(joined);
    EXPECT_EQ(readJson(joined.out).array().size(), 9);
    // One unit and a list have one spelling, --units; --unit is kept for scripts written before.
    const Finished one = cli({"--dados", dados, "events", "list", "--unit", "2"});
    const Finished list = cli({"--dados", dados, "events", "list", "--units=2"});
    EXPECT_EQ(one.code, 0) << show(one);
    // Equal output shows that --unit 2 and --units=2 select the same events, and more than 10
    // CRLFs show the output is more than a header.
    EXPECT_EQ(one.out, list.out);
    EXPECT_GT(list.out.count("\r\n"), 10);
    const Finished both = cli({"--dados", dados, "events", "list", "--units", "1,2"});
    // Two units give more output than one, so the second address in the list is not ignored.
    EXPECT_GT(both.out.size(), list.out.size());
    // The global options may also stand after the command (the service's "init --dados DIR").
    const Finished after = cli({"--port", "SIM", "machines", "list", "--dados", dados, "--sim-units", "2"});
    EXPECT_EQ(after.code, 0) << show(after);
}

// An E-message goes to the error stream only, and the data to standard output only.
TEST_F(CliCommandLine, DataOnStandardOutputMessagesOnTheErrorStream)
{
    // Matches message codes such as E004 or W059, which must never appear on standard output.
    const QRegularExpression code(QStringLiteral("\\b[EW]\\d{2,3}\\b"));
    const QStringList simulated{"--port", "SIM", "--sim-units", "2"};
    const struct Case {
        const char *what;
        QStringList args;
        int exit;
        QString out;     // standard output, a regular expression
        QString message; // a message on the error stream
    } cases[] = {
        {"a port that is not there",
         {"--port", "/dev/nao-existe", "clock", "read", "1"},
         1,
         "",
         "Porta nao reconhecida ou nao existe . Se o conversor USB estiver ligado feche e abra o programa. E004\n"},
        {"a silent unit's clock", simulated + QStringList{"clock", "read", "3"}, 1, "", "Servo disse Nao Responde\n"},
        {"a collection with a silent unit", simulated + QStringList{"collect", "--units", "1,3"}, 1,
         "Unidade 1 \\(Prensa 1\\): \\d+ bytes, \\d+ linhas gravadas, confirmacao recebida\n"
         "Unidade 3 \\(Torno CNC 3\\): FALHOU, nao respondeu, dados mantidos no servo\n",
         // The summary names the silent unit in the same words.
         "\nTorno CNC 3 (3): nao respondeu\n"},
        {"the counter", simulated + QStringList{"counter", "read", "1"}, 0, "Pecas: 0\n",
         "Servo disse Valor Atualizado OK\n"},
        {"a unit's clock", simulated + QStringList{"clock", "read", "1"}, 0,
         "Relogio do Servo \\d\\d:\\d\\d:\\d\\d +\\d\\d/\\d\\d/\\d{4} \\S+\n", "Servo Respondeu: Teste Relogio OK\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Finished r = cli(QStringList{"--dados", dados} + c.args);
        EXPECT_EQ(r.code, c.exit) << show(r);
        EXPECT_FALSE(code.match(QString::fromUtf8(r.out)).hasMatch()) << show(r);
        EXPECT_TRUE(
            QRegularExpression(QRegularExpression::anchoredPattern(c.out)).match(QString::fromUtf8(r.out)).hasMatch())
            << show(r);
        // The message needs only to appear somewhere in the error stream, not to be all of it.
        EXPECT_TRUE(r.err.contains(c.message.toUtf8())) << show(r);
        // Status lines ("Enderecos Selecionados") are messages.
        EXPECT_FALSE(r.out.contains("Enderecos Selecionados")) << show(r);
    }

    // A file that cannot be written is said on the error stream, and fails.
    const Finished unwritable = sim({"results", "--units", "1", "--from", "01/01/2000", "--to", "31/12/2099", "--csv",
                                     "/proc/qm7305/resultado.csv"});
    EXPECT_EQ(unwritable.code, 1) << show(unwritable);
    EXPECT_TRUE(unwritable.err.contains("Falha ao gravar /proc/qm7305/resultado.csv")) << show(unwritable);
    EXPECT_FALSE(unwritable.out.contains("Falha")) << show(unwritable);

    // An E-message at start-up (the settings file missing), then the listing.
    ASSERT_TRUE(QFile::remove(dados + "/QM7305Konfg.txt"));
    const Finished startup = sim({"machines", "list"});
    EXPECT_EQ(startup.code, 1) << show(startup);
    EXPECT_TRUE(startup.out.startsWith("0\tTx_Todas\n")) << show(startup);
    EXPECT_TRUE(startup.err.contains("QM7305Konfg.txt esta no diretorio \\dados. E022\n")) << show(startup);
    EXPECT_FALSE(startup.out.contains("E022")) << show(startup);
}

// Every listing in the one CSV format; JSON that parses; and the figures of
// "results" the same in its CSV, its JSON and the spans of the timeline.
TEST_F(CliCommandLine, CsvAndJsonOfEveryListingAgree)
{
    // Machine names a CSV must quote.
    ASSERT_EQ(sim({"machines", "rename", "1", "Prensa; \"A\""}).code, 0);
    // Names holding ';' and '"' must come back from every CSV below quoted on the way out and
    // unescaped when read.
    ASSERT_EQ(sim({"machines", "rename", "2", "Prensa;B"}).code, 0);
    ASSERT_EQ(sim({"collect", "--units", "1,2"}).code, 0);
    // A range wide enough to hold every collected event.
    const QStringList range{"--units", "1,2", "--from", "01/01/2000", "--to", "31/12/2099"};

    const QString resultsFile = tmp.filePath("resultado.csv");
    const Finished csvRun = sim(QStringList{"results"} + range + QStringList{"--csv", resultsFile});
    ASSERT_EQ(csvRun.code, 0) << show(csvRun);
    // The confirmation goes to the error stream, while standard output carries the same CSV as the
    // file.
    EXPECT_TRUE(csvRun.err.startsWith(("CSV gravado: " + resultsFile + "\n").toUtf8())) << show(csvRun);
    QFile f(resultsFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray file = f.readAll();
    // The file starts with the UTF-8 byte-order mark, which standard output leaves out.
    ASSERT_TRUE(file.startsWith("\xEF\xBB\xBF"));
    // Standard output is the file without its mark.
    EXPECT_EQ(csvRun.out, file.mid(3));
    const std::vector<QStringList> csv = readCsv(file.mid(3));
    // A header and then one record for each of the two units.
    ASSERT_EQ(csv.size(), 3u);
    EXPECT_EQ(csv[1][1], "Prensa; \"A\"");
    EXPECT_EQ(csv[2][1], "Prensa;B");

    const Finished jsonRun = sim(QStringList{"results"} + range + QStringList{"--format", "json"});
    ASSERT_EQ(jsonRun.code, 0) << show(jsonRun);
    const QJsonArray json = readJson(jsonRun.out).array();
    ASSERT_EQ(json.size(), 2);
    const QStringList header = csv[0];
    // Each JSON object uses the CSV header's names as keys, and the values are compared according
    // to the column's kind.
    for (int row = 0; row < 2; ++row) {
        const QJsonObject o = json[row].toObject();
        EXPECT_EQ(o.keys().size(), header.size());
        for (int col = 0; col < header.size(); ++col) {
            SCOPED_TRACE(header[col].toStdString());
            const QString cell = csv[size_t(row + 1)][col];
            const QJsonValue v = o.value(header[col]);
            // Columns ending in 1/1000h or % are numbers in JSON and use a decimal comma in CSV:
            // "1,250" in CSV must equal 1.25 in JSON.
            if (header[col].endsWith("1/1000h") || header[col].endsWith("%")) {
                ASSERT_TRUE(v.isDouble());
                EXPECT_TRUE(cell.contains(',')) << "decimal comma: " << cell.toStdString();
                EXPECT_DOUBLE_EQ(v.toDouble(), QString(cell).replace(',', '.').toDouble());
            } else if (header[col] == "Endereco" || header[col] == "Pecas") {
                ASSERT_TRUE(v.isDouble());
                EXPECT_EQ(QString::number(v.toInteger()), cell);
            } else if (header[col] == "Ultimo evento") {
                EXPECT_EQ(QDateTime::fromString(v.toString(), Qt::ISODate),
                          QDateTime::fromString(cell, "dd/MM/yyyy HH:mm:ss"));
            } else {
                EXPECT_EQ(v.toString(), cell);
            }
        }
    }

    // The timeline's spans add up to the figures of the results, in CSV and in JSON.
    const QString timelineFile = tmp.filePath("linha.csv");
    const Finished spansCsv = sim(QStringList{"timeline"} + range + QStringList{"--csv", timelineFile});
    ASSERT_EQ(spansCsv.code, 0) << show(spansCsv);
    const Finished spansJson = sim(QStringList{"timeline"} + range + QStringList{"--format", "json"});
    ASSERT_EQ(spansJson.code, 0) << show(spansJson);
    const std::vector<QStringList> spans = readCsv(spansCsv.out);
    const QJsonArray lanes = readJson(spansJson.out).array();
    ASSERT_EQ(lanes.size(), 2);
    for (int row = 0; row < 2; ++row) {
        const QJsonObject result = json[row].toObject();
        const QJsonObject lane = lanes[row].toObject();
        EXPECT_EQ(lane.value("Maquina").toString(), result.value("Maquina").toString());
        qint64 worked = 0, stopped = 0, csvWorked = 0;
        // Each span's "Duracao s" must equal the seconds from Inicio to Fim. Trabalhando spans add
        // to worked, Parado spans to stopped, and any other state to neither.
        for (const QJsonValue &s : lane.value("intervalos").toArray()) {
            const QJsonObject span = s.toObject();
            const qint64 seconds = span.value("Duracao s").toInteger();
            EXPECT_EQ(QDateTime::fromString(span.value("Inicio").toString(), Qt::ISODate)
                          .secsTo(QDateTime::fromString(span.value("Fim").toString(), Qt::ISODate)),
                      seconds);
            (span.value("Estado").toString() == "Trabalhando" ? worked : stopped) +=
                span.value("Estado").toString() == "Trabalhando" || span.value("Estado").toString() == "Parado"
                    ? seconds
                    : 0;
        }
        // CSV spans are matched to the unit by the address in column 0 and give their start and
        // end in columns 3 and 4.
        for (size_t i = 1; i < spans.size(); ++i)
            if (spans[i][0] == result.value("Endereco").toVariant().toString() && spans[i][2] == "Trabalhando")
                csvWorked += QDateTime::fromString(spans[i][3], "dd/MM/yyyy HH:mm:ss")
                                 .secsTo(QDateTime::fromString(spans[i][4], "dd/MM/yyyy HH:mm:ss"));
        EXPECT_EQ(csvWorked, worked);
        // Hours are rounded to three decimals, as the results show them: 4500 s gives 1.250.
        EXPECT_DOUBLE_EQ(result.value("Trabalhado 1/1000h").toDouble(),
                         QString::number(double(worked) / 3600.0, 'f', 3).toDouble());
        EXPECT_DOUBLE_EQ(result.value("Parado 1/1000h").toDouble(),
                         QString::number(double(stopped) / 3600.0, 'f', 3).toDouble());
    }

    // The other listings: the same format, and JSON that parses.
    const QString eventsFile = tmp.filePath("eventos.csv");
    const Finished events = sim({"events", "list", "--units", "1", "--csv", eventsFile});
    ASSERT_EQ(events.code, 0) << show(events);
    QFile e(eventsFile);
    ASSERT_TRUE(e.open(QIODevice::ReadOnly));
    const QByteArray eventsData = e.readAll();
    ASSERT_TRUE(eventsData.startsWith("\xEF\xBB\xBF"));
    const std::vector<QStringList> eventRows = readCsv(eventsData.mid(3));
    // One collection must give more than 100 events for unit 1.
    ASSERT_GT(eventRows.size(), 100u);
    EXPECT_EQ(eventRows[1][2], "Prensa; \"A\"");
    const QJsonArray eventsJson = readJson(sim({"events", "list", "--units", "1", "--format", "json"}).out).array();
    ASSERT_EQ(size_t(eventsJson.size()), eventRows.size() - 1);
    // id, Endereco and Contador are integers in JSON and the same digits in CSV.
    for (qsizetype i = 0; i < eventsJson.size(); ++i)
        for (const char *column : {"id", "Endereco", "Contador"})
            EXPECT_EQ(QString::number(eventsJson[i][column].toInteger()),
                      eventRows[size_t(i + 1)][eventRows[0].indexOf(column)])
                << column << " of row " << i;
    EXPECT_TRUE(eventsJson[0].toObject().value("Endereco").isDouble());
    EXPECT_EQ(eventsJson[0].toObject().value("NomeServo").toString(), "Prensa; \"A\"");
    // DataLin is given as an ISO date in JSON.
    EXPECT_TRUE(QDate::fromString(eventsJson[0].toObject().value("DataLin").toString(), Qt::ISODate).isValid());

    // Every other listing must exit 0 and print JSON that parses when given --format json.
    for (const QStringList &args : {QStringList{"machines", "list"}, QStringList{"counter", "read", "1"},
                                    QStringList{"clock", "read", "1"}, QStringList{"logger", "size", "1"},
                                    QStringList{"watchdog", "read", "1"}, QStringList{"hourmeter", "read", "1"},
                                    QStringList{"line", "show"}, QStringList{"ports"}, QStringList{"schedule", "show"},
                                    QStringList{"scan", "--first", "1", "--last", "3"}, QStringList{"faults", "list"},
                                    QStringList{"faults", "poll", "--units", "1,2"}, QStringList{"maintenance", "list"},
                                    QStringList{"maintenance", "due"}, QStringList{"collect", "--units", "1"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const Finished r = sim(args + QStringList{"--format", "json"});
        EXPECT_EQ(r.code, 0) << show(r);
        EXPECT_FALSE(readJson(r.out).isNull()) << show(r);
    }
    const QJsonObject counter = readJson(sim({"counter", "read", "1", "--format", "json"}).out).object();
    // The counter's JSON must be exactly these two keys with these values.
    EXPECT_EQ(counter, (QJsonObject{{"endereco", 1}, {"pecas", 0}}));
    const QJsonObject scan = readJson(sim({"scan", "--first", "1", "--last", "3", "--format", "json"}).out).object();
    // Addresses 1 to 3 are asked, and only the two simulated units are found, each with a clock in
    // ISO form.
    EXPECT_EQ(scan.value("perguntados").toInt(), 3);
    EXPECT_EQ(scan.value("encontrados").toArray().size(), 2);
    EXPECT_TRUE(QDateTime::fromString(scan.value("encontrados")[0]["relogio"].toString(), Qt::ISODate).isValid());
}

// "schedule live" shows and writes the live readings' interval; "schedule show" lists it.
TEST_F(CliCommandLine, ScheduleLiveWritesTheInterval)
{
    const QString settings = dados + "/QM7305Konfg.txt";
    const struct {
        QStringList args;
        int code;
        const char *out;
        const char *key; // the key afterwards; nullptr: absent
    } steps[] = {
        {{}, 0, "Leituras ao vivo: a cada 30 s\n", nullptr},
        {{"10"}, 0, "Leituras ao vivo: a cada 10 s\n", "10"},
        {{"0"}, 0, "Leituras ao vivo: desligadas\n", "0"},
        {{"dez"}, 2, "", "0"},
        {{"86401"}, 2, "", "0"},
        {{"5", "6"}, 2, "", "0"},
        {{"86400"}, 0, "Leituras ao vivo: a cada 86400 s\n", "86400"},
    };
    // The steps run in order against one file. Without arguments the command only shows the 30 s
    // default and writes nothing. Wrong values exit 2 and leave the previous 0 in place, and 86400
    // is the largest value accepted while 86401 is refused.
    for (const auto &step : steps) {
        SCOPED_TRACE(step.args.join(' ').toStdString());
        const Finished r = sim(QStringList{"schedule", "live"} + step.args);
        EXPECT_EQ(r.code, step.code) << show(r);
        EXPECT_EQ(QString::fromUtf8(r.out), QString::fromLatin1(step.out));
        const auto key = settings::find(*readTextLines(settings), QStringLiteral("AoVivo"));
        EXPECT_EQ(key, step.key ? std::optional<QString>(QString::fromLatin1(step.key)) : std::nullopt);
    }
    // A negative value written straight into the file is reported as invalid in the text, and 30 s
    // is used in both text and JSON.
    ASSERT_TRUE(settings::writeKey(settings, QStringLiteral("AoVivo"), QStringLiteral("-3")));
    Finished r = sim({"schedule", "show"});
    ASSERT_EQ(r.code, 0) << show(r);
    EXPECT_TRUE(QString::fromUtf8(r.out).endsWith("Leituras ao vivo: a cada 30 s (valor invalido de AoVivo: \"-3\")\n"))
        << show(r);
    r = sim({"schedule", "show", "--format", "json"});
    EXPECT_EQ(readJson(r.out).object().value("ao_vivo_s").toInt(), 30) << show(r);
}

// "schedule set" writes what the schedule window writes, refusing what it refuses.
TEST_F(CliCommandLine, ScheduleSetWritesTheSlotsTheWindowWrites)
{
    const QString settings = dados + "/QM7305Konfg.txt";
    // Reads the settings file again on each call, so each check sees what the last command wrote.
    auto key = [&](const char *name) { return settings::value(*readTextLines(settings), QString::fromLatin1(name)); };

    Finished r = sim({"schedule", "set", "T1", "--units", "1,2", "--time", "07:00:00", "--enable", "--format", "json"});
    ASSERT_EQ(r.code, 0) << show(r);
    // Selecao1 keeps a trailing comma after the list of units.
    EXPECT_EQ(key("Selecao1"), "1,2,");
    EXPECT_EQ(key("CompSelec1"), "2");
    EXPECT_EQ(key("Horario1"), "07:00:00");
    EXPECT_EQ(key("Turno1on"), "1");
    const QJsonObject t1 = readJson(r.out).object().value("horarios").toArray()[0].toObject();
    EXPECT_EQ(t1.value("horario").toString(), "T1");
    EXPECT_TRUE(t1.value("habilitado").toBool());
    EXPECT_EQ(t1.value("unidades").toArray(), (QJsonArray{1, 2}));
    // The next collection is due at the time that was set.
    EXPECT_EQ(QDateTime::fromString(t1.value("proxima_coleta").toString(), Qt::ISODate).time(), QTime(7, 0));

    r = sim({"schedule", "set", "P1", "--units", "2", "--time", "06:00:00", "--period", "02:00:00", "--end", "22:00:00",
             "--enable", "--reset", "on"});
    ASSERT_EQ(r.code, 0) << show(r);
    // Slot P1 is stored in the keys numbered 5.
    EXPECT_EQ(key("Periodo5"), "02:00:00");
    EXPECT_EQ(key("HoraFim5"), "22:00:00");
    EXPECT_EQ(key("Turno5on"), "1");
    EXPECT_TRUE(r.out.contains("Habilita Reset: sim")) << show(r);

    // Refused as the window refuses them, as a wrong command line; the file stays as it was.
    const QByteArray before = [&] {
        QFile f(settings);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    const struct Case {
        const char *what;
        QStringList args;
        int code;
        QString err;
    } refused[] = {
        {"a time the system does not write",
         {"T2", "--time", "7:00", "--enable"},
         2,
         "Horario fora da faixa de 0 a 23 h. W059\n"},
        {"an hour beyond 23", {"T2", "--time", "25:00:00"}, 2, "Horario fora da faixa de 0 a 23 h. W059\n"},
        {"an end beyond the day", {"P1", "--end", "24:00:00"}, 2, "Horario fora da faixa de 0 a 23 h. W059\n"},
        {"a shift enabled without a time",
         {"T3", "--time", "", "--enable"},
         2,
         "Horario fora da faixa de 0 a 23 h. W059\n"},
        {"a period of zero", {"P1", "--period", "00:00:00"}, 2, "Periodo nao pode ser zero. W058\n"},
        {"address zero",
         {"T2", "--units", "0,1"},
         2,
         "Endereco zero nao pode ser selecionado. Pode selecionar todas ou um grupo. W056\n"},
        {"no slot named", {"--time", "07:00:00"}, 2, QString()},
        {"a slot that does not exist", {"T9"}, 2, QString()},
        {"a period for a shift", {"T1", "--period", "01:00:00"}, 2, QString()},
    };
    // Every refusal exits 2 and leaves standard output empty.
    for (const Case &c : refused) {
        SCOPED_TRACE(c.what);
        const Finished bad = sim(QStringList{"schedule", "set"} + c.args);
        EXPECT_EQ(bad.code, c.code) << show(bad);
        EXPECT_TRUE(bad.out.isEmpty()) << show(bad);
        if (!c.err.isNull()) {
            EXPECT_EQ(QString::fromUtf8(bad.err), c.err);
        }
        QFile f(settings);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before);
    }

    // --disable clears only the enable flag; the units written earlier stay as they were.
    r = sim({"schedule", "set", "T1", "--disable"});
    ASSERT_EQ(r.code, 0) << show(r);
    EXPECT_EQ(key("Turno1on"), "0");
    EXPECT_EQ(key("Selecao1"), "1,2,") << "the units stay when none are given";
}

} // namespace
} // namespace qm
