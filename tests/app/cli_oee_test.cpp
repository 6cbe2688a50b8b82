// qm7305-cli and the production figures: the shift calendar kept and refused
// as a whole, the OEE of a small line worked out by hand and read alike as
// text, CSV and JSON, and a stop's reason carried into the lists with who
// gave it and when.

#include "core/oee/piece_series.h"
#include "core/store/database.h"
#include "core/store/oee_rows.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace qm::test {
namespace {

struct OeeRun {
    int code = -1;
    QString out, err;
};

// Runs the command-line binary with `--dados` put in front of the given words and with `USER` set
// to `user` in its environment. Exit code, standard output and standard error are kept apart, so a
// test can check that messages go to standard error while standard output stays empty. The reason
// test relies on this name: stops given a reason under "ana" or "bruno" list that name as who gave
// it.
OeeRun oeeCli(const QString &dados, const QStringList &args, const QString &user = QStringLiteral("ana"))
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("USER"), user);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QM_CLI_BINARY), QStringList{QStringLiteral("--dados"), dados} + args);
    OeeRun r;
    // A run still going after 60 s returns the default `OeeRun`: code -1 and empty texts.
    if (!p.waitForFinished(60000))
        return r;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    // A crash also gives -1, so it can never match an expected 0, 1 or 2.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

// Everything one run produced, for the message of a failed expectation.
std::string oeeShown(const OeeRun &r)
{
    return "code " + std::to_string(r.code) + "\nout: " + r.out.toStdString() + "\nerr: " + r.err.toStdString();
}

// Makes a working directory with `init` under the temporary one. Neither the wait nor the exit
// code is checked here; the tests' first assertion on a later command is where a failed `init`
// shows.
QString freshDados(const QTemporaryDir &tmp)
{
    const QString dados = tmp.filePath(QStringLiteral("dados"));
    QProcess p;
    p.start(QStringLiteral(QM_CLI_BINARY), {QStringLiteral("init"), QStringLiteral("--dados"), dados});
    p.waitForFinished(60000);
    return dados;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // True only when the file opened, truncated, and took every byte.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as the bytes "unreadable", so a comparison with expected
    // content fails rather than matching an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("unreadable");
}

// Each refusal must leave standard output empty, put exactly its message on standard error, and
// leave the database file byte for byte as it was. Mistakes in the command words exit with 2;
// things the line lacks (shifts, a shift's name, a machine, a stop) exit with 1.
TEST(CliOee, WrongValuesAndWhatTheLineDoesNotHaveAreRefusedInFull)
{
    QTemporaryDir tmp;
    const QString dados = freshDados(tmp);
    // A missing option prints its own line followed by this usage text.
    const QString turnosSetUsage =
        QStringLiteral("Uso: turnos set NOME --inicio HH:MM --fim HH:MM --dias DIAS [--pausas HH:MM-HH:MM,...] "
                       "[--line LINHA]\n");
    const QString cycleUsage = QStringLiteral("Uso: machines cycle ENDERECO SEGUNDOS|--clear [--line LINHA]\n");
    const struct Case {
        const char *what;
        QStringList args;
        int code;
        QString err;
    } cases[] = {
        // The command line: exit 2, before anything is read or written.
        {"a clock that is none",
         {"turnos", "set", "Manha", "--inicio", "6h", "--fim", "14:00", "--dias", "1-5"},
         2,
         "Hora invalida (HH:MM): 6h\n"},
        {"a weekday past Sunday",
         {"turnos", "set", "Manha", "--inicio", "06:00", "--fim", "14:00", "--dias", "1-8"},
         2,
         "Dias invalidos (de 1 a 7, segunda = 1; por exemplo 1-5): 1-8\n"},
        {"a break that is no span",
         {"turnos", "set", "Manha", "--inicio", "06:00", "--fim", "14:00", "--dias", "1-5", "--pausas", "10:00"},
         2,
         "Pausas invalidas (HH:MM-HH:MM, separadas por virgula): 10:00\n"},
        {"a break outside its shift",
         {"turnos", "set", "Manha", "--inicio", "06:00", "--fim", "14:00", "--dias", "1-5", "--pausas", "15:00-15:10"},
         2,
         "Pausa 15:00-15:10 fora do turno Manha (06:00 a 14:00)\n"},
        {"a shift without its end",
         {"turnos", "set", "Manha", "--inicio", "06:00", "--dias", "1-5"},
         2,
         "Falta a opcao --fim\n" + turnosSetUsage},
        {"a day off that does not exist",
         {"turnos", "folga", "29/02/2026"},
         2,
         "Data invalida (DD/MM/AAAA): 29/02/2026\n"},
        {"a cycle of zero",
         {"machines", "cycle", "1", "0"},
         2,
         "Ciclo ideal invalido (segundos por peca, maior que zero): 0\n"},
        {"a cycle with a thousands mark",
         {"machines", "cycle", "1", "1.000,5"},
         2,
         "Ciclo ideal invalido (segundos por peca, maior que zero): 1.000,5\n"},
        {"a cycle and --clear", {"machines", "cycle", "1", "12", "--clear"}, 2, cycleUsage},
        {"neither a cycle nor --clear", {"machines", "cycle", "1"}, 2, cycleUsage},
        {"a range that ends before it starts",
         {"oee", "--from", "02/03/2026", "--to", "01/03/2026"},
         2,
         "Faixa invalida: --to antes de --from\n"},
        {"a grouping not offered",
         {"oee", "--from", "02/03/2026", "--to", "02/03/2026", "--por", "semana"},
         2,
         "--por: use turno, dia ou periodo\n"},
        {"one line and every line",
         {"paradas", "pareto", "--from", "02/03/2026", "--to", "02/03/2026", "--line", "a", "--all-lines"},
         2,
         "--line e --all-lines: escolha um dos dois\n"},
        {"rejects that are no number",
         {"refugos", "set", "1", "02/03/2026", "Manha", "dez"},
         2,
         "Refugos invalidos (um numero de 0 em diante): dez\n"},
        {"a stop's start without its time",
         {"paradas", "motivo", "1", "02/03/2026", "Setup"},
         2,
         "Momento invalido (DD/MM/AAAA HH:MM:SS): 02/03/2026\n"},
        {"a minimum in fractions",
         {"motivos", "minimo", "1,5"},
         2,
         "Parada minima invalida (segundos, de 0 a 86400): 1,5\n"},
        {"a reason twice", {"motivos", "set", "Setup", "Outro", "setup"}, 2, "Motivo repetido: setup\n"},
        {"the word of a stop without reason",
         {"motivos", "set", "Setup", "Sem motivo"},
         2,
         "Motivo invalido: Sem motivo\n"},
        // What the line does not have: exit 1.
        {"a line without shifts",
         {"oee", "--from", "02/03/2026", "--to", "02/03/2026"},
         1,
         "Linha (sem nome) sem turnos cadastrados: nada planejado\n"},
        {"rejects of a shift the line does not have",
         {"refugos", "set", "1", "02/03/2026", "Manha", "3"},
         1,
         "Turno Manha nao cadastrado na linha (sem nome)\n"},
        {"a shift the line does not have",
         {"turnos", "remove", "Noite"},
         1,
         "Turno Noite nao cadastrado na linha (sem nome)\n"},
        {"a day off the line does not have",
         {"turnos", "folga", "25/12/2026", "--remove"},
         1,
         "Folga 25/12/2026 nao cadastrada na linha (sem nome)\n"},
        {"a machine the line does not name",
         {"machines", "cycle", "9", "12"},
         1,
         "Endereco 9 nao esta na lista de maquinas\n"},
        {"a reason not in the plant's list",
         {"paradas", "motivo", "1", "02/03/2026 08:00:00", "Ferias"},
         1,
         "Motivo Ferias nao esta na lista da fabrica: Setup, Falta de material, Manutencao, Qualidade, Sem operador, "
         "Outro\n"},
        {"a stop that is not there",
         {"paradas", "motivo", "1", "02/03/2026 08:00:00", "setup"},
         1,
         "Nenhuma parada de Prensa 1 (1) comeca em 02/03/2026 08:00:00 (paradas de 300 s ou mais: qm7305-cli paradas "
         "list)\n"},
        {"a calendar file that is not there",
         {"turnos", "import", tmp.filePath(QStringLiteral("nada.csv"))},
         1,
         "Falha ao ler " + tmp.filePath(QStringLiteral("nada.csv")) + ": No such file or directory\n"},
    };
    // The first run makes what a database gets at its first opening.
    ASSERT_EQ(oeeCli(dados, {"turnos", "show"}).code, 0);
    // The snapshot is taken after that first run, so the one-time setup written at a first opening
    // is not mistaken for a write made by a refusal.
    const QByteArray database = fileBytes(dados + QStringLiteral("/QM7305.sqlite"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const OeeRun r = oeeCli(dados, c.args);
        EXPECT_EQ(r.code, c.code) << oeeShown(r);
        EXPECT_EQ(r.out, QString());
        EXPECT_EQ(r.err, c.err);
    }
    // A whole-file comparison: any write at all during the cases, even one that changed nothing
    // visible, fails here.
    EXPECT_EQ(fileBytes(dados + QStringLiteral("/QM7305.sqlite")), database) << "a refusal wrote to the database";
}

TEST(CliOee, TheCalendarIsKeptShownAndImportedWholeOrNotAtAll)
{
    QTemporaryDir tmp;
    const QString dados = freshDados(tmp);
    // Every call gets `turnos set` put in front of its words.
    const auto set = [&](const QStringList &args) { return oeeCli(dados, QStringList{"turnos", "set"} + args); };
    OeeRun r = set({"Manha", "--inicio", "06:00", "--fim", "14:00", "--dias", "1-5", "--pausas", "10:00-10:15"});
    ASSERT_EQ(r.code, 0) << oeeShown(r);
    // Days given as a range, "1-5", are stored and echoed as the digits "12345". A list such as
    // "1,2,3,4,5" gives the same.
    EXPECT_EQ(r.err, "Turno Manha gravado na linha (sem nome): 06:00 a 14:00, dias 12345, pausas 10:00-10:15\n");
    // A night shift runs into the next day; its break after midnight.
    r = set({"Noite", "--inicio", "22:00", "--fim", "06:00", "--dias", "1,2,3,4,5", "--pausas", "02:00-02:30"});
    ASSERT_EQ(r.code, 0) << oeeShown(r);
    ASSERT_EQ(oeeCli(dados, {"turnos", "folga", "25/12/2026"}).code, 0);
    // Replaced by name: the later hours stand.
    r = set({"Manha", "--inicio", "06:00", "--fim", "14:00", "--dias", "1-6", "--pausas", "10:00-10:20"});
    ASSERT_EQ(r.code, 0) << oeeShown(r);
    // The `show` listing uses LF line ends and no byte-order mark. A day-off row has only two
    // fields. The same text is later written to a file and imported back.
    const QString shown = QStringLiteral("tipo;nome;inicio;fim;dias;pausas\n"
                                         "turno;Manha;06:00;14:00;123456;10:00-10:20\n"
                                         "turno;Noite;22:00;06:00;12345;02:00-02:30\n"
                                         "folga;25/12/2026\n");
    r = oeeCli(dados, {"turnos", "show"});
    ASSERT_EQ(r.code, 0) << oeeShown(r);
    EXPECT_EQ(r.out, shown);
    EXPECT_EQ(r.err, QString());
    r = oeeCli(dados, {"turnos", "show", "--format", "json"});
    // Compared as parsed objects, so key order and white space do not matter. Days off appear here
    // in ISO form, not DD/MM/AAAA.
    EXPECT_EQ(QJsonDocument::fromJson(r.out.toUtf8()).object(),
              QJsonDocument::fromJson(R"({"Linha": "", "folgas": ["2026-12-25"], "turnos": [
                  {"nome": "Manha", "inicio": "06:00", "fim": "14:00", "dias": "123456", "pausas": ["10:00-10:20"]},
                  {"nome": "Noite", "inicio": "22:00", "fim": "06:00", "dias": "12345", "pausas": ["02:00-02:30"]}]})")
                  .object());

    // A shift that meets another on some day is refused, the calendar kept.
    r = set({"Sabado", "--inicio", "05:00", "--fim", "09:00", "--dias", "6"});
    // Noite on Friday (day 5) runs from 22:00 into Saturday 06:00, so a Saturday shift from 05:00
    // meets it from 05:00 to 06:00. The message names Noite and Sabado.
    EXPECT_EQ(r.code, 1) << oeeShown(r);
    EXPECT_EQ(r.err, "Turnos sobrepostos: Noite e Sabado\n");
    EXPECT_EQ(oeeCli(dados, {"turnos", "show"}).out, shown);

    // Files that cannot be a calendar change nothing, and name their line.
    const struct Bad {
        const char *what;
        QByteArray csv;
        QString err;
    } bad[] = {
        {"a clock that is none",
         "tipo;nome;inicio;fim;dias;pausas\r\nturno;A;06:00;14:00;1-5;\r\nturno;B;14:00;24:00;1-5;\r\n",
         "Linha 3: Hora invalida (HH:MM): 24:00"},
        {"a kind of line not known", "turno;A;06:00;14:00;1-5;\nferiado;01/05/2026\n",
         "Linha 2: tipo desconhecido (turno ou folga): feriado"},
        {"two shifts of one name", "turno;A;06:00;14:00;1-5;\nfolga;01/05/2026\nturno;A;14:00;22:00;1-5;\n",
         "Linha 3: Turno repetido: A"},
        {"two shifts that overlap", "turno;A;06:00;14:00;1-5;\nturno;B;13:00;22:00;1-5;\nturno;C;22:00;06:00;1-5;\n",
         "Linha 2: Turnos sobrepostos: A e B"},
    };
    const QString file = tmp.filePath(QStringLiteral("turnos.csv"));
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.what);
        ASSERT_TRUE(writeFile(file, b.csv));
        r = oeeCli(dados, {"turnos", "import", file});
        EXPECT_EQ(r.code, 1) << oeeShown(r);
        // The whole file is refused, and `show` must still print the calendar from before the
        // import.
        EXPECT_EQ(r.err, "Turnos nao importados de " + file + " (nada mudou): " + b.err + "\n");
        EXPECT_EQ(oeeCli(dados, {"turnos", "show"}).out, shown);
    }

    // A spreadsheet's file (its mark, CRLF) replaces the whole calendar, and reads back as written.
    const QString other = QStringLiteral("tipo;nome;inicio;fim;dias;pausas\n"
                                         "turno;Unico;07:00;17:00;12345;12:00-13:00,15:00-15:10\n"
                                         "folga;01/05/2026\n"
                                         "folga;25/12/2026\n");
    // A byte-order mark and CRLF ends are accepted. `show` then prints LF ends with no mark, which
    // is exactly `other`. One field can hold several breaks separated by commas.
    ASSERT_TRUE(writeFile(file, "\xEF\xBB\xBF" + other.toUtf8().replace("\n", "\r\n")));
    r = oeeCli(dados, {"turnos", "import", file});
    ASSERT_EQ(r.code, 0) << oeeShown(r);
    EXPECT_EQ(r.err, "Linha (sem nome): 1 turno(s) e 2 folga(s) importados de " + file + "\n");
    EXPECT_EQ(oeeCli(dados, {"turnos", "show"}).out, other);
    // And back: what show prints imports as it is.
    ASSERT_TRUE(writeFile(file, shown.toUtf8()));
    ASSERT_EQ(oeeCli(dados, {"turnos", "import", file}).code, 0);
    EXPECT_EQ(oeeCli(dados, {"turnos", "show"}).out, shown);
    r = oeeCli(dados, {"turnos", "remove", "Noite"});
    EXPECT_EQ(r.err, "Turno Noite retirado da linha (sem nome)\n");
    r = oeeCli(dados, {"turnos", "folga", "25/12/2026", "--remove"});
    EXPECT_EQ(r.err, "Folga 25/12/2026 retirada da linha (sem nome)\n");
    // After both removals only Manha is left, and no day off.
    EXPECT_EQ(oeeCli(dados, {"turnos", "show"}).out,
              "tipo;nome;inicio;fim;dias;pausas\nturno;Manha;06:00;14:00;123456;10:00-10:20\n");
}

// Unit seconds of 02/03/2026 (a Monday) at h:m.
qint64 mondayAt(int h, int m)
{
    // Seconds since the epoch for that instant in UTC; the piece readings in `fillLine` are
    // stamped with these.
    return QDateTime(QDate(2026, 3, 2), QTime(h, m), Qt::UTC).toSecsSinceEpoch();
}

// The line of the figures test: Prensa 1's events and counter on Monday
// 02/03/2026, collected at 23:00; Prensa 2 never collected.
void fillLine(const QString &dados)
{
    // Writes straight into the database, as collection would, rather than through the command
    // line.
    Database db;
    ASSERT_TRUE(db.open(QDir(dados).filePath(QStringLiteral("QM7305.sqlite")))) << db.lastError().toStdString();
    // Powered at 05:50; works 06:00-08:00, 08:20-13:00, 13:02-16:00; stands
    // 16:00-16:30 and is off to 17:00; stands to 17:10, works to 21:00,
    // stands to 21:30 and is off after.
    const std::vector<std::pair<const char *, const char *>> events{
        {"HLinOn", "05:50:00"}, {"Hon", "06:00:00"}, {"Hoff", "08:00:00"}, {"Hon", "08:20:00"},
        {"Hoff", "13:00:00"},   {"Hon", "13:02:00"}, {"Hoff", "16:00:00"}, {"HLinOff", "16:30:00"},
        {"HLinOn", "17:00:00"}, {"Hon", "17:10:00"}, {"Hoff", "21:00:00"}, {"HLinOff", "21:30:00"}};
    // Each event is its own row, carrying the event's time in its column; `Contador` goes 1, 2, …
    // 12, one value per row.
    qint64 counter = 0;
    for (const auto &[column, time] : events) {
        QSqlQuery q(db.connection());
        // `%1` takes a column name from the fixed list above; only the values go in as bound
        // parameters. Every row is stamped as collected on 02/03/2026 at 23:00.
        ASSERT_TRUE(q.prepare(QStringLiteral("INSERT INTO tbHorimetro (Linha, Endereco, NomeServo, Contador, DATATX, "
                                             "HORATX, DataLin, %1) VALUES ('', '1', 'Prensa 1', ?, '02/03/2026', "
                                             "'23:00:00', '02/03/2026', ?)")
                                  .arg(QLatin1String(column))));
        q.addBindValue(++counter);
        q.addBindValue(QLatin1String(time));
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }
    // The live counter read at the ends of the planned spans: 1000 pieces
    // 06:00-10:00, 900 10:30-14:00, 700 14:00-18:00, 500 19:00-22:00.
    const std::vector<std::pair<qint64, qint64>> readings{
        {mondayAt(6, 0), 0},     {mondayAt(10, 0), 1000}, {mondayAt(10, 30), 1000}, {mondayAt(14, 0), 1900},
        {mondayAt(18, 0), 2600}, {mondayAt(19, 0), 2600}, {mondayAt(22, 0), 3100}};
    // Readings are fed in time order. A call may or may not return a block, and only the returned
    // blocks are written. From these readings Manha (06:00-14:00) gets 1900 pieces and Tarde
    // (14:00-22:00) gets 1200.
    oee::PieceSeriesWriter writer;
    std::vector<oee::PieceBlock> blocks;
    for (const auto &[at, count] : readings)
        if (const auto b = writer.reading(1, at, count, 86400))
            blocks.push_back(*b);
    OeeTables tables(db);
    ASSERT_TRUE(tables.writePieceBlocks(blocks)) << tables.lastError().toStdString();
}

// The cells of a `tableText` listing, cut where the header's names begin.
std::vector<QStringList> textCells(const QString &text)
{
    QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    std::vector<QStringList> rows;
    if (lines.isEmpty())
        return rows;
    std::vector<qsizetype> starts{0};
    for (qsizetype i = 1; i < lines[0].size(); ++i)
        if (lines[0][i] != QLatin1Char(' ') && lines[0].mid(i - 2, 2) == QLatin1String("  "))
            starts.push_back(i);
    for (const QString &line : lines) {
        QStringList cells;
        for (size_t k = 0; k < starts.size(); ++k)
            cells << line.mid(starts[k], k + 1 < starts.size() ? starts[k + 1] - starts[k] : -1).trimmed();
        rows.push_back(cells);
    }
    return rows;
}

// The cells of a CSV document (no line break inside a field) as a
// spreadsheet shows them: without the quote that keeps a cell from being a formula.
std::vector<QStringList> csvTableCells(QByteArray csv)
{
    // The byte-order mark is dropped. Rows are split only on CRLF, and empty rows are skipped.
    if (csv.startsWith("\xEF\xBB\xBF"))
        csv.remove(0, 3);
    std::vector<QStringList> rows;
    for (const QString &line : QString::fromUtf8(csv).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        QStringList cells{QString()};
        bool quoted = false;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const QChar ch = line[i];
            // Inside quotes a doubled quote becomes one quote character. A semicolon outside
            // quotes starts a new cell. So `"a; b"` is one cell, `a; b`.
            if (ch == QLatin1Char('"') && quoted && i + 1 < line.size() && line[i + 1] == QLatin1Char('"'))
                cells.last() += line[++i];
            else if (ch == QLatin1Char('"'))
                quoted = !quoted;
            else if (ch == QLatin1Char(';') && !quoted)
                cells << QString();
            else
                cells.last() += ch;
        }
        // A leading apostrophe is dropped from every cell, so the file's `'-` reads as `-`, the
        // same as in the text and JSON forms.
        for (QString &cell : cells)
            if (cell.startsWith(QLatin1Char('\'')))
                cell.remove(0, 1);
        rows.push_back(cells);
    }
    return rows;
}

// Expects a JSON array of objects and prepends the header row. `toString` falls back to
// "(missing)" for any value that is absent or not a string. Matching the CSV cells therefore also
// proves that every JSON field is written as a string.
std::vector<QStringList> jsonCells(const QString &json, const QStringList &header)
{
    std::vector<QStringList> rows{header};
    for (const QJsonValue &v : QJsonDocument::fromJson(json.toUtf8()).array()) {
        QStringList cells;
        for (const QString &h : header)
            cells << v.toObject().value(h).toString(QStringLiteral("(missing)"));
        rows.push_back(cells);
    }
    return rows;
}

// Hand working of Manha: planned 8:00 minus a 0:30 break gives 7:30 (450 min). Worked 7:08 (428
// min) gives availability 428/450 = 95.1%. 1900 pieces × 12 s = 380 min, and 380/428 = 88.8%
// performance. (1900-95)/1900 = 95.0% quality. OEE = 380/450 × 0.95 = 80.2%.
TEST(CliOee, FiguresWorkedOutByHandReadAlikeAsTextCsvAndJson)
{
    QTemporaryDir tmp;
    const QString dados = freshDados(tmp);
    const QString calendar = tmp.filePath(QStringLiteral("turnos.csv"));
    // Tuesday is a day off: nothing planned on it.
    ASSERT_TRUE(writeFile(calendar, "turno;Manha;06:00;14:00;1-5;10:00-10:30\n"
                                    "turno;Tarde;14:00;22:00;1-5;18:00-19:00\n"
                                    "folga;03/03/2026\n"));
    // Order matters: the import needs nothing, the cycle of 12 s feeds performance, and rejects
    // need the Manha shift to exist.
    for (const QStringList &args :
         {QStringList{"turnos", "import", calendar}, QStringList{"machines", "cycle", "1", "12"},
          QStringList{"refugos", "set", "1", "02/03/2026", "Manha", "95"}}) {
        const OeeRun r = oeeCli(dados, args);
        ASSERT_EQ(r.code, 0) << oeeShown(r);
    }
    fillLine(dados);

    // Manha, planned 7:30: worked 06:00-08:00, 08:20-10:00, 10:30-13:00 and
    // 13:02-14:00 (7:08), stood 0:22; 1900 pieces of 12 s = 6:20 of ideal
    // time; 95 rejected. Tarde, planned 7:00: worked 14:00-16:00, 17:10-18:00
    // and 19:00-21:00 (4:50), stood 1:10, off 1:00; 1200 pieces, rejects not
    // entered. Prensa 2 has no data and no ideal cycle.
    const QByteArray expected =
        "\xEF\xBB\xBF"
        "Linha;Endereco;Maquina;Data;Turno;Planejado h:m;Trabalhado h:m;Parado h:m;Desligado h:m;Sem dados h:m;Pecas;"
        "Refugos;Disponibilidade;Desempenho;Qualidade;OEE;Observacoes\r\n"
        ";1;Prensa 1;02/03/2026;Manha;7:30;7:08;0:22;0:00;0:00;1900;95;95,1%;88,8%;95,0%;80,2%;\r\n"
        ";1;Prensa 1;02/03/2026;Tarde;7:00;4:50;1:10;1:00;0:00;1200;não informada;69,0%;82,8%;não informada;57,1%;"
        "qualidade não informada: OEE sem ela\r\n"
        ";2;Prensa 2;02/03/2026;Manha;0:00;0:00;0:00;0:00;7:30;0;não informada;'-;'-;não informada;'-;"
        "\"qualidade não informada: OEE sem ela; sem ciclo ideal; sem dados 7:30 fora do planejado\"\r\n"
        ";2;Prensa 2;02/03/2026;Tarde;0:00;0:00;0:00;0:00;7:00;0;não informada;'-;'-;não informada;'-;"
        "\"qualidade não informada: OEE sem ela; sem ciclo ideal; sem dados 7:00 fora do planejado\"\r\n";
    const QStringList dates{"oee", "--from", "02/03/2026", "--to", "03/03/2026"};
    const QStringList range = dates + QStringList{"--units", "1,2"};
    const QString csvPath = tmp.filePath(QStringLiteral("oee.csv"));
    OeeRun text = oeeCli(dados, range + QStringList{"--csv", csvPath});
    ASSERT_EQ(text.code, 0) << oeeShown(text);
    // The table goes to standard output; the file's confirmation goes to standard error.
    EXPECT_EQ(text.err, "CSV gravado: " + csvPath + "\n");
    EXPECT_EQ(QString::fromUtf8(fileBytes(csvPath)), QString::fromUtf8(expected));
    const OeeRun json = oeeCli(dados, range + QStringList{"--format", "json"});
    ASSERT_EQ(json.code, 0) << oeeShown(json);
    const auto cells = csvTableCells(expected);
    // One set of cells, three forms: the text table, the JSON and the CSV must agree cell for
    // cell.
    EXPECT_EQ(textCells(text.out), cells);
    EXPECT_EQ(jsonCells(json.out, cells[0]), cells);

    // The line over the range: Prensa 2 is one machine without an ideal cycle
    // however many of its shifts the row sums.
    const QString lineCsv = tmp.filePath(QStringLiteral("linha.csv"));
    text = oeeCli(dados, range + QStringList{"--por", "periodo", "--total-linha", "--csv", lineCsv});
    ASSERT_EQ(text.code, 0) << oeeShown(text);
    // Sums over Prensa 1's shifts: 7:30 + 7:00 = 14:30 planned, and 7:08 + 4:50 = 11:58 (718 min)
    // worked, giving 718/870 = 82.5%. 3100 × 12 s = 620 min, and 620/718 = 86.4%. Quality 95.0%
    // matches (1900-95)/1900, the one shift with rejects entered. OEE = 620/870 × 0.95 = 67.7%.
    // Prensa 2's 14:30 with no data gives a single "sem ciclo ideal".
    const QByteArray lineExpected =
        "\xEF\xBB\xBF"
        "Linha;Planejado h:m;Trabalhado h:m;Parado h:m;Desligado h:m;Sem dados h:m;Pecas;Refugos;Disponibilidade;"
        "Desempenho;Qualidade;OEE;Observacoes\r\n"
        ";14:30;11:58;1:32;1:00;14:30;3100;95;82,5%;86,4%;95,0%;67,7%;"
        "\"sem ciclo ideal; sem dados 14:30 fora do planejado\"\r\n";
    EXPECT_EQ(QString::fromUtf8(fileBytes(lineCsv)), QString::fromUtf8(lineExpected));
    EXPECT_EQ(textCells(text.out), csvTableCells(lineExpected));

    // By day, one shift: the rows of that shift only.
    text = oeeCli(dados, dates + QStringList{"--por", "dia", "--turno", "Tarde", "--units", "1"});
    ASSERT_EQ(text.code, 0) << oeeShown(text);
    const auto day = textCells(text.out);
    ASSERT_EQ(day.size(), 2u) << text.out.toStdString();
    EXPECT_EQ(day[1], (QStringList{"", "1", "Prensa 1", "02/03/2026", "7:00", "4:50", "1:10", "1:00", "0:00", "1200",
                                   "não informada", "69,0%", "82,8%", "não informada", "57,1%",
                                   "qualidade não informada: OEE sem ela"}));
    // Every line in one table: a second line of the database, its own shifts
    // (no day off: Monday and Tuesday) and machines, none of its rows
    // collected; a third without shifts left out.
    {
        // Two more lines, each with one machine at address 1. Only "tornos" gets a shift below;
        // "solda" has none.
        Database db;
        ASSERT_TRUE(db.open(QDir(dados).filePath(QStringLiteral("QM7305.sqlite"))));
        QSqlQuery q(db.connection());
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO Geral (Linha, Endereco, NomeServo) VALUES ('tornos', 1, "
                                          "'Torno 1'), ('solda', 1, 'Solda 1')")))
            << q.lastError().text().toStdString();
    }
    OeeRun r = oeeCli(
        dados, {"turnos", "set", "Manha", "--inicio", "06:00", "--fim", "13:00", "--dias", "1-5", "--line", "tornos"});
    ASSERT_EQ(r.code, 0) << oeeShown(r);
    // Another line's list shown clears the selection's status line, as for every command.
    EXPECT_EQ(r.err, "Turno Manha gravado na linha tornos: 06:00 a 13:00, dias 12345\nInfo3 \n");
    // Three rows: the header, the unnamed line (the same row as the single-line total), and
    // tornos. Tornos has 7:00 a day on Monday and Tuesday, 14:00 in all, with no data. Solda is
    // left out.
    text = oeeCli(dados, range + QStringList{"--por", "periodo", "--total-linha", "--all-lines"});
    ASSERT_EQ(text.code, 0) << oeeShown(text);
    EXPECT_EQ(text.err, "Info3 \n");
    const auto plant = textCells(text.out);
    ASSERT_EQ(plant.size(), 3u) << text.out.toStdString();
    EXPECT_EQ(plant[1], csvTableCells(lineExpected)[1]);
    EXPECT_EQ(plant[2], (QStringList{"tornos", "0:00", "0:00", "0:00", "0:00", "14:00", "0", "não informada", "-", "-",
                                     "não informada", "-",
                                     "qualidade não informada: OEE sem ela; sem ciclo ideal; sem dados 14:00 fora do "
                                     "planejado"}));

    // The ideal cycle as the machine list shows it.
    EXPECT_EQ(oeeCli(dados, {"machines", "list"}).out.section(QLatin1Char('\n'), 1, 2), "1\tPrensa 1\t12\n2\tPrensa 2");
}

TEST(CliOee, AStopsReasonGoesIntoTheListAndThePareto)
{
    QTemporaryDir tmp;
    const QString dados = freshDados(tmp);
    const QString calendar = tmp.filePath(QStringLiteral("turnos.csv"));
    // No day off, no rejects and no ideal cycle: only the stops matter here.
    ASSERT_TRUE(writeFile(calendar, "turno;Manha;06:00;14:00;1-5;10:00-10:30\n"
                                    "turno;Tarde;14:00;22:00;1-5;18:00-19:00\n"));
    ASSERT_EQ(oeeCli(dados, {"turnos", "import", calendar}).code, 0);
    fillLine(dados);
    const QStringList range{"--from", "02/03/2026", "--to", "02/03/2026", "--units", "1"};

    // The stop before the shift and the two minutes at 13:00 are not in the list.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    // "setup" is matched against the plant's list and stored as "Setup". Its stop runs 08:00-08:20
    // (0:20).
    OeeRun r = oeeCli(dados, {"paradas", "motivo", "1", "02/03/2026 08:00:00", "setup"}, QStringLiteral("ana"));
    ASSERT_EQ(r.code, 0) << oeeShown(r);
    EXPECT_EQ(r.err, "Parada de Prensa 1 (1) em 02/03/2026 08:00:00 (0:20): Setup\n");
    // Words after the moment are joined with spaces into one reason.
    r = oeeCli(dados, {"paradas", "motivo", "1", "02/03/2026 16:00:00", "Falta", "de", "material"},
               QStringLiteral("bruno"));
    ASSERT_EQ(r.code, 0) << oeeShown(r);
    const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(1);
    // The 13:00-13:02 stop is under the 300 s minimum, so it has no entry to take a reason. The
    // stand from 05:50 to 06:00 comes before any shift and is not listed either.
    r = oeeCli(dados, {"paradas", "motivo", "1", "02/03/2026 13:00:00", "Setup"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "Nenhuma parada de Prensa 1 (1) comeca em 02/03/2026 13:00:00 (paradas de 300 s ou mais: "
                     "qm7305-cli paradas list)\n");

    const QString listCsv = tmp.filePath(QStringLiteral("paradas.csv"));
    r = oeeCli(dados, QStringList{"paradas", "list"} + range + QStringList{"--csv", listCsv});
    ASSERT_EQ(r.code, 0) << oeeShown(r);
    auto rows = csvTableCells(fileBytes(listCsv));
    // Header plus four stops: 08:00, 16:00, 17:00 and 21:00. Time switched off (16:30-17:00, after
    // 21:30) is not a stop.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], (QStringList{"Linha", "Endereco", "Maquina", "Inicio", "Fim", "Duracao h:m", "Turno", "Motivo",
                                    "Informado por", "Informado em"}));
    const auto when = [](const QString &cell) {
        // Parses the UTC time with a trailing Z. A missing or malformed cell gives an invalid
        // time, which fails the range check below.
        return QDateTime::fromString(cell, QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
    };
    for (size_t i : {1u, 2u}) {
        const QDateTime at = when(rows[i].value(9));
        EXPECT_TRUE(at >= before && at <= after) << rows[i].join(';').toStdString();
        // The moment is checked above; the placeholder lets the whole row compare exactly.
        rows[i][9] = QStringLiteral("(quando)");
    }
    EXPECT_EQ(rows[1], (QStringList{"", "1", "Prensa 1", "02/03/2026 08:00:00", "02/03/2026 08:20:00", "0:20", "Manha",
                                    "Setup", "ana", "(quando)"}));
    EXPECT_EQ(rows[2], (QStringList{"", "1", "Prensa 1", "02/03/2026 16:00:00", "02/03/2026 16:30:00", "0:30", "Tarde",
                                    "Falta de material", "bruno", "(quando)"}));
    EXPECT_EQ(rows[3], (QStringList{"", "1", "Prensa 1", "02/03/2026 17:00:00", "02/03/2026 17:10:00", "0:10", "Tarde",
                                    "", "", ""}));
    EXPECT_EQ(rows[4], (QStringList{"", "1", "Prensa 1", "02/03/2026 21:00:00", "02/03/2026 21:30:00", "0:30", "Tarde",
                                    "", "", ""}));

    const QString paretoCsv = tmp.filePath(QStringLiteral("pareto.csv"));
    r = oeeCli(dados, QStringList{"paradas", "pareto"} + range + QStringList{"--csv", paretoCsv});
    ASSERT_EQ(r.code, 0) << oeeShown(r);
    // Of 90 min stopped in all: Sem motivo is 10 + 30 = 40 min (44.4%), Falta de material 30 min
    // (33.3%, 77.8% running total), Setup 20 min (22.2%). Rows come in decreasing time.
    EXPECT_EQ(fileBytes(paretoCsv), "\xEF\xBB\xBF"
                                    "Motivo;Paradas;Tempo parado h:m;Parcela;Acumulado\r\n"
                                    "Sem motivo;2;0:40;44,4%;44,4%\r\n"
                                    "Falta de material;1;0:30;33,3%;77,8%\r\n"
                                    "Setup;1;0:20;22,2%;100,0%\r\n");
    const OeeRun json = oeeCli(dados, QStringList{"paradas", "pareto"} + range + QStringList{"--format", "json"});
    EXPECT_EQ(jsonCells(json.out, csvTableCells(fileBytes(paretoCsv))[0]), csvTableCells(fileBytes(paretoCsv)));
    EXPECT_EQ(textCells(r.out), csvTableCells(fileBytes(paretoCsv)));

    // A higher minimum leaves the ten minutes at 17:00 out; the plant's own list.
    ASSERT_EQ(oeeCli(dados, {"motivos", "minimo", "900"}).code, 0);
    // `set` replaces the reason list with exactly these two.
    ASSERT_EQ(oeeCli(dados, {"motivos", "set", "Setup", "Troca de ferramenta"}).code, 0);
    r = oeeCli(dados, {"motivos", "show", "--format", "json"});
    EXPECT_EQ(
        QJsonDocument::fromJson(r.out.toUtf8()).object(),
        QJsonDocument::fromJson(R"({"motivos": ["Setup", "Troca de ferramenta"], "parada_minima_s": 900})").object());
    // The reason already given, "Falta de material", still counts although it is no longer in the
    // list. Only the first two columns are compared.
    r = oeeCli(dados, QStringList{"paradas", "pareto"} + range + QStringList{"--format", "json"});
    EXPECT_EQ(jsonCells(r.out, {"Motivo", "Paradas"}),
              (std::vector<QStringList>{
                  {"Motivo", "Paradas"}, {"Falta de material", "1"}, {"Sem motivo", "1"}, {"Setup", "1"}}));
}

} // namespace
} // namespace qm::test
