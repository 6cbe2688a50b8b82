// A line's name and a plant's database: naming the working directory's line,
// listing the lines a database holds, and moving a single PC's history into
// the plant's database.

#include "cli_commands.h"
#include "core/analytics/copied_states.h"
#include "core/common/command_line.h"
#include "core/settings/line_name.h"
#include "core/station.h"
#include "core/store/db_copy.h"
#include "core/store/tables.h"

#include <QJsonArray>
#include <QJsonObject>

namespace qm::cli {
namespace {

// Registers four commands that work on the directory's line name and its databases. "linha show"
// and "linha set" read and write the name kept in the settings file. "linhas list" opens the
// tables database if the station has not, and prints the lines it holds. "db copy" copies the
// local SQLite rows to a server database under that name and then computes the machines' states
// there. Each lambda checks its arguments first and returns false after writing the reason to the
// error stream. Data goes to standard output as plain text or, with --format json, through
// printJson.
const CommandRegistration lineShow(QStringLiteral("linha show"),
                                   QStringLiteral("linha show              mostra o nome da linha deste diretorio"),
                                   [](Context &c) {
                                       // Any positional word is refused through badUsage, whose
                                       // result the lambda returns.
                                       if (!c.args.isEmpty())
                                           return c.badUsage();
                                       // An empty optional means the settings file could not be
                                       // read; a line that was never named comes back as an empty
                                       // string, which prints an empty line.
                                       const auto name = savedLineName(c.station);
                                       if (!name) {
                                           c.err << "Falha ao ler " << c.station.dir.settingsPath() << Qt::endl;
                                           return false;
                                       }
                                       if (c.json())
                                           printJson(c, QJsonObject{{QStringLiteral("Linha"), *name}});
                                       else
                                           c.out << *name << Qt::endl;
                                       return true;
                                   },
                                   {}, Prints::Data);

const CommandRegistration lineSet(
    QStringLiteral("linha set"),
    QStringLiteral("linha set NOME          da nome a linha deste diretorio (as linhas do banco SQLite vao junto)"),
    [](Context &c) {
        // Exactly one word, the new name, is accepted.
        if (c.args.size() != 1)
            return c.badUsage();
        QString error;
        if (!setLineName(c.station, c.args.first(), &error)) {
            c.err << error << Qt::endl;
            // Only a refused name becomes the usage exit code, so a script can tell bad input from
            // a write that failed.
            if (error == kLineNameInvalid)
                c.exitCode = kExitUsage;
            return false;
        }
        // The confirmation goes to the error stream; this command is registered without
        // Prints::Data.
        c.err << "Linha: " << c.args.first() << Qt::endl;
        return true;
    });

const CommandRegistration linesList(
    QStringLiteral("linhas list"), QStringLiteral("linhas list             as linhas que o banco de dados guarda"),
    [](Context &c) {
        if (!c.args.isEmpty())
            return c.badUsage();
        Station &s = c.station;
        // An open database is reused; otherwise the tables database is opened at the path derived
        // from the configured database path and the directory.
        if (!s.db.isOpen() && !s.db.open(tablesDatabasePath(s.config.databasePath, s.dir))) {
            c.err << "Falha ao abrir o banco de dados: " << s.db.lastError() << Qt::endl;
            return false;
        }
        const auto lines = linesInDatabase(s.db);
        // An empty optional is a failed read; an empty list prints nothing and still succeeds.
        if (!lines) {
            c.err << "Falha ao ler as linhas do banco de dados" << Qt::endl;
            return false;
        }
        if (c.json())
            printJson(c, QJsonArray::fromStringList(*lines));
        else
            for (const QString &l : *lines)
                c.out << l << Qt::endl;
        return true;
    },
    {}, Prints::Data);

const CommandRegistration dbCopy(
    QStringLiteral("db copy"),
    QStringLiteral("db copy --to postgresql://USUARIO@SERVIDOR/BANCO  copia o banco SQLite deste diretorio para o "
                   "banco central, sob o nome da linha (de novo: so o que for novo)"),
    [](Context &c) {
        const QString to = c.value(QStringLiteral("to"));
        // --to is required and no positional words are allowed.
        if (!c.args.isEmpty() || to.isEmpty())
            return c.badUsage();
        Station &s = c.station;
        const auto line = savedLineName(s);
        if (!line) {
            c.err << "Falha ao ler " << s.dir.settingsPath() << Qt::endl;
            return false;
        }
        // Unnamed, the rows could not be told from another unnamed line's.
        if (line->isEmpty()) {
            c.err << "De antes um nome a linha deste diretorio: qm7305-cli linha set NOME" << Qt::endl;
            c.exitCode = kExitUsage;
            return false;
        }
        // The copy reads the directory's tables file and its events database.
        CopySource source{s.dir.databasePath(), eventDatabasePath(s.config.databasePath, s.dir)};
        // When the events database is configured on a server, there is no local events file, so
        // the events path points at the tables file.
        if (Database::isServerPath(source.eventsPath))
            source.eventsPath = source.tablesPath;
        CopyCounts counts;
        QString error;
        qint64 shown = 0;
        // The callback prints progress once the count has moved at least 50000 rows past the last
        // report: with reports at 0, a count of 49999 prints nothing and 50000 prints a line.
        const bool ok = copyLineDatabase(source, to, *line, &counts, &error, [&](const QString &table, qint64 done) {
            if (done - shown >= 50000) {
                c.err << "Copiando " << table << ": " << done << " linhas" << Qt::endl;
                shown = done;
            }
        });
        if (!ok) {
            c.err << "Copia nao feita (nada gravado no destino): " << error << Qt::endl;
            return false;
        }
        // JSON gives the line, whether this was the first copy, and rows copied per table; text
        // prints one "table;count" line per table.
        if (c.json()) {
            QJsonObject o;
            for (auto it = counts.rows.cbegin(); it != counts.rows.cend(); ++it)
                o.insert(it.key(), it.value());
            printJson(c, QJsonObject{{QStringLiteral("Linha"), *line},
                                     {QStringLiteral("PrimeiraCopia"), counts.firstCopy},
                                     {QStringLiteral("Copiadas"), o}});
        } else {
            for (auto it = counts.rows.cbegin(); it != counts.rows.cend(); ++it)
                c.out << it.key() << ';' << it.value() << Qt::endl;
        }
        // The rows are in; the reporting view waits for their states.
        if (!refreshCopiedStates(s, to, *line, counts.units, &error)) {
            // The rows stay copied; the command still fails so that the exit code shows the states
            // are missing.
            c.err << "Copiado para " << Database::displayPath(to) << " como linha " << *line
                  << ", mas os estados das maquinas nao foram calculados (" << error
                  << "); rode db copy de novo para calcula-los" << Qt::endl;
            return false;
        }
        // After the first copy, the message notes that only rows new since the last copy were
        // sent.
        c.err << "Copiado para " << Database::displayPath(to) << " como linha " << *line
              << (counts.firstCopy ? "" : " (so as linhas novas desde a ultima copia)") << Qt::endl;
        return true;
    },
    {valueOption(QStringLiteral("to"), QStringLiteral("URL"))}, Prints::Data);

} // namespace
} // namespace qm::cli
