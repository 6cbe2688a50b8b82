// The command line's grammar: every command's own help, the README's table of
// exit codes run cell by cell, and a wrong command line refused before anything runs.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>

namespace qm {
namespace {

struct UsageRun {
    int code = -1;
    QString out, err;
};

UsageRun usageCli(const QStringList &args, const QString &workingDir = QString())
{
    QProcess p;
    // The PDF report's offscreen platform wants a runtime folder of its own.
    static QTemporaryDir runtime;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    p.setProcessEnvironment(env);
    if (!workingDir.isEmpty())
        p.setWorkingDirectory(workingDir);
    p.start(QStringLiteral(QM_CLI_BINARY), args);
    UsageRun r;
    if (!p.waitForFinished(120000))
        return r;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

std::string shown(const UsageRun &r)
{
    return "code " + std::to_string(r.code) + "\nout: " + r.out.toStdString() + "\nerr: " + r.err.toStdString();
}

// The commands of the general help, each with its synopsis.
std::vector<std::pair<QString, QString>> helpCommands()
{
    const UsageRun help = usageCli({QStringLiteral("--help")});
    std::vector<std::pair<QString, QString>> commands;
    const QStringList lines = help.out.split(QLatin1Char('\n'));
    const qsizetype first = lines.indexOf(QStringLiteral("Comandos:"));
    static const QRegularExpression word(QStringLiteral("^[a-z]+$"));
    for (qsizetype i = first + 1; first >= 0 && i < lines.size() && !lines[i].isEmpty(); ++i) {
        const QString synopsis = lines[i].trimmed().section(QStringLiteral("  "), 0, 0);
        const QStringList words = synopsis.split(QLatin1Char(' '));
        QString name = words[0];
        if (words.size() > 1 && word.match(words[1]).hasMatch())
            name += QLatin1Char(' ') + words[1];
        commands.emplace_back(name, synopsis);
    }
    return commands;
}

TEST(CliUsage, EveryCommandHasItsOwnHelpWithAnExampleThatIsRight)
{
    const auto commands = helpCommands();
    ASSERT_GT(commands.size(), 40u);
    for (const auto &[name, synopsis] : commands) {
        SCOPED_TRACE(name.toStdString());
        const UsageRun help = usageCli(name.split(QLatin1Char(' ')) + QStringList{QStringLiteral("--help")});
        ASSERT_EQ(help.code, 0) << shown(help);
        EXPECT_EQ(help.err, QString());
        EXPECT_TRUE(help.out.startsWith(QStringLiteral("Uso: qm7305-cli ") + synopsis + QStringLiteral("\n\n")))
            << help.out.toStdString();
        EXPECT_TRUE(help.out.endsWith(
            QStringLiteral("\nAs opcoes gerais (--dados, --port, --yes...) estao em qm7305-cli --help.\n")));
        const QRegularExpressionMatch example =
            QRegularExpression(QStringLiteral("\nExemplo:\n  qm7305-cli ([^\n]*)\n")).match(help.out);
        ASSERT_TRUE(example.hasMatch()) << help.out.toStdString();
        const QStringList words = QProcess::splitCommand(example.captured(1));
        const QString line = QLatin1Char(' ') + words.join(QLatin1Char(' ')) + QLatin1Char(' ');
        EXPECT_TRUE(line.contains(QLatin1Char(' ') + name + QLatin1Char(' ')))
            << example.captured(1).toStdString();
        const UsageRun check = usageCli(QStringList{QStringLiteral("--check")} + words);
        EXPECT_EQ(check.code, 0) << shown(check);
        EXPECT_EQ(check.out + check.err, QString());
    }

    // The manual page has one entry per command and the sections a manual has.
    const UsageRun man = usageCli({QStringLiteral("--man-sections")});
    ASSERT_EQ(man.code, 0);
    EXPECT_EQ(size_t(man.out.count(QStringLiteral("\n.SS \""))), commands.size());
    for (const char *section : {"[COMMANDS]\n", "\n[FILES]\n", "\n[ENVIRONMENT]\n", "\n[EXIT STATUS]\n", "\n[SEE ALSO]\n"})
        EXPECT_TRUE(man.out.contains(QLatin1String(section))) << section;
    EXPECT_TRUE(man.out.contains(QStringLiteral(".B PGPASSFILE\n")));
    EXPECT_TRUE(man.out.contains(QStringLiteral(".B QT_QPA_PLATFORM\n")));
}

// A wrong word or value anywhere in a chain: nothing runs, nothing on the data
// stream, the reason said in full.
TEST(CliUsage, AWrongCommandLineIsRefusedBeforeAnythingRuns)
{
    const struct Case {
        const char *what;
        QStringList args;
        QString err;
    } cases[] = {
        {"a word that is no address, after a command that would run",
         {"clock", "set", "1", "+", "clock", "read", "abc"},
         "Endereco invalido (de 0 a 247): abc\n"},
        {"an address beyond the line", {"counter", "read", "248"}, "Endereco invalido (de 0 a 247): 248\n"},
        {"a date that does not exist",
         {"results", "--units", "1", "--from", "32/13/2026", "--to", "01/01/2027"},
         "Data invalida (DD/MM/AAAA): 32/13/2026\n"},
        {"a required option missing",
         {"results", "--units", "1", "--to", "01/01/2027"},
         "Falta a opcao --from\nUso: results [--units 1,2] --from DD/MM/AAAA --to DD/MM/AAAA [--until-now] "
         "[--line LINHA | --all-lines] [--csv ARQUIVO] [--format json]\n"},
        {"a list with a word in it",
         {"collect", "--units", "1,dois"},
         "Lista de enderecos invalida (de 0 a 247, separados por virgula): 1,dois\n"},
        {"a choice not offered", {"line", "set", "--baud", "1200"}, "--baud: use 9600 ou 19200\n"},
        {"a slot not offered", {"schedule", "set", "T9"}, "Valor invalido: T9 (use T1, T2, T3, T4 ou P1)\n"},
        {"two options of which one is taken",
         {"faults", "list", "--line", "a", "--all-lines"},
         "--line e --all-lines: escolha um dos dois\n"},
        {"a word too many", {"watchdog", "read", "1", "2"}, "Uso: watchdog read ENDERECO [--format json]\n"},
        {"a word too few", {"watchdog", "set", "1", "600"}, "Uso: watchdog set ENDERECO HORIMETRO_S CONTADOR_S\n"},
        {"a number that is none", {"faults", "note", "um", "correia"}, "ID invalido (um numero de 1 em diante): um\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir tmp;
        const QString dados = tmp.filePath(QStringLiteral("dados"));
        ASSERT_EQ(usageCli({QStringLiteral("init"), QStringLiteral("--dados"), dados}).code, 0);
        const QByteArray log = [&] {
            QFile f(dados + QStringLiteral("/QM_7305Log.txt"));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("unreadable");
        }();
        const UsageRun r = usageCli(QStringList{"--dados", dados, "--port", "SIM", "--sim-units", "2"} + c.args);
        EXPECT_EQ(r.code, 2) << shown(r);
        EXPECT_EQ(r.out, QString());
        EXPECT_EQ(r.err, c.err);
        // No unit was spoken to: the simulated units saved nothing, the log is as it was.
        EXPECT_FALSE(QFile::exists(dados + QStringLiteral("/simulador.json")));
        QFile f(dados + QStringLiteral("/QM_7305Log.txt"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), log);
    }
}

// The README's table: every command, and what each of its cells does.
TEST(CliUsage, ReadmeExitCodeTable)
{
    QFile readme(QStringLiteral(QM_README_PATH));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(readme.readAll()).split(QLatin1Char('\n'));
    const qsizetype head =
        lines.indexOf(QStringLiteral("| Command | Succeeds: 0 | Wrong command line: 2 | Fails: 1 (or as said) |"));
    ASSERT_GE(head, 0);
    static const QRegularExpression cellForm(QStringLiteral("^`([^`]+)`(?: \\((\\d)\\))?$"));
    std::set<QString> covered;
    QTemporaryDir tmp;
    int runs = 0;
    for (qsizetype i = head + 2; i < lines.size() && lines[i].startsWith(QLatin1Char('|')); ++i) {
        QStringList cells = lines[i].split(QLatin1Char('|'));
        cells = cells.mid(1, cells.size() - 2);
        ASSERT_EQ(cells.size(), 4) << lines[i].toStdString();
        const QString name = cells[0].trimmed().remove(QLatin1Char('`'));
        covered.insert(name);
        const int expected[] = {0, 2, 1};
        for (int col = 1; col <= 3; ++col) {
            const QString cell = cells[col].trimmed();
            if (cell.startsWith(QStringLiteral("—")))
                continue;
            const QRegularExpressionMatch m = cellForm.match(cell);
            ASSERT_TRUE(m.hasMatch()) << cell.toStdString();
            const int code = m.captured(2).isEmpty() ? expected[col - 1] : m.captured(2).toInt();
            SCOPED_TRACE(m.captured(1).toStdString());
            const QString dados = tmp.filePath(QStringLiteral("dados%1").arg(++runs));
            ASSERT_EQ(usageCli({QStringLiteral("init"), QStringLiteral("--dados"), dados}).code, 0);
            const UsageRun r =
                usageCli(QStringList{"--dados", dados, "--port", "SIM", "--sim-units", "2", "--yes"}
                             + QProcess::splitCommand(m.captured(1)),
                         tmp.path());
            EXPECT_EQ(r.code, code) << shown(r);
            if (code == 2) {
                EXPECT_EQ(r.out, QString());
                EXPECT_NE(r.err, QString());
            }
        }
    }
    std::set<QString> all;
    for (const auto &[name, synopsis] : helpCommands())
        all.insert(name);
    EXPECT_EQ(covered, all);
}

} // namespace
} // namespace qm
