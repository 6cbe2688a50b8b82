// The event table, the communication log and the database path in qm7305-cli.

#include "cli_commands.h"
#include "core/store/unit_rows.h"
#include "core/common/command_line.h"
#include "core/common/csv.h"
#include "core/common/text_file.h"
#include "core/settings/database_path.h"
#include "core/station.h"
#include "core/collect/event_purge.h"

#include <QJsonDocument>
#include <QSaveFile>

namespace qm::cli {
namespace {

// Turns a day-first date into a yyyyMMdd key, or an empty text when it does not parse. If the
// parse gives 5 March 2026, the key is "20260305". Keys of this form order as text in the same
// order as the dates they stand for.
QString yyyymmdd(const QString &dayFirst)
{
    const auto d = parseDayFirstDate(dayFirst);
    return d ? d->toString(QStringLiteral("yyyyMMdd")) : QString();
}

// The synopsis half of the usage line; the registration below appends the summary to it.
const char *const kListUsage =
    "events list [--units 1,2] [--from DD/MM/AAAA --to DD/MM/AAAA] [--line LINHA | --all-lines] [--csv ARQUIVO] "
    "[--format json]";

// Rows are read one at a time in table order and written out as they come, so
// a table of any size lists in constant memory.
bool listEvents(Context &c)
{
    // The listing takes no positional words; everything comes from options.
    if (!c.args.isEmpty())
        return c.badUsage();
    const bool allLines = c.isSet(QStringLiteral("all-lines"));
    // --line picks one line and --all-lines every line, so both together are a usage error. The
    // exit code is set by hand here instead of through badUsage.
    if (allLines && c.isSet(QStringLiteral("line"))) {
        c.err << "--line e --all-lines: escolha um dos dois" << Qt::endl;
        c.exitCode = kExitUsage;
        return false;
    }
    // Applied before the options are read, so a --line that cannot be used stops the command
    // before the database is opened.
    if (!useLineOption(c))
        return false;
    // One unit was "--unit N" before the list of units had one spelling everywhere.
    QString units = c.value(QStringLiteral("units"));
    // When both spellings are given, the hidden --unit wins over --units.
    if (c.isSet(QStringLiteral("unit")))
        units = c.value(QStringLiteral("unit"));
    const QString from = c.value(QStringLiteral("from"));
    const QString to = c.value(QStringLiteral("to"));
    const QString csv = c.value(QStringLiteral("csv"));
    QString fromKey, toKey;
    // A range is used only when either date is given. Once one is, both are converted and both
    // must give a key, else it is a usage error.
    if (!from.isEmpty() || !to.isEmpty()) {
        fromKey = yyyymmdd(from);
        toKey = yyyymmdd(to);
        if (fromKey.isEmpty() || toKey.isEmpty()) {
            c.err << "Datas invalidas: use DD/MM/AAAA em --from e --to" << Qt::endl;
            c.exitCode = kExitUsage;
            return false;
        }
    }
    QVariantList unitValues;
    // Commas split the list and empty parts are skipped; each part is trimmed and must be an
    // integer from 0 to 247. It is kept as decimal text, so "1, 02,,5" becomes "1", "2", "5". An
    // empty --units gives an empty list.
    for (const QString &u : units.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int a = u.trimmed().toInt(&ok);
        if (!ok || a < 0 || a > 247) {
            c.err << "Endereco invalido: " << u << Qt::endl;
            c.exitCode = kExitUsage;
            return false;
        }
        unitValues << QString::number(a);
    }
    Station &s = c.station;
    // The events database path is derived from the configured path and the working directory; a
    // failed open is reported as message E053.
    if (!s.events.open(eventDatabasePath(s.config.databasePath, s.dir))) {
        c.op.message(kE053);
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the target only at commit, so a failed
    // listing leaves an earlier file as it was. With no --csv this object has an empty name and is
    // never opened or committed.
    QSaveFile file(csv);
    QTextStream fileOut(&file);
    // A file carries the byte-order mark; standard output does not.
    fileOut.setGenerateByteOrderMark(true);
    // A --csv file is always CSV: JSON is printed only when the listing goes to the data stream.
    const bool json = c.json() && csv.isEmpty();
    // From here on every write goes through out, which is either the data stream or the file.
    QTextStream &out = csv.isEmpty() ? c.out : fileOut;
    QStringList header;
    bool fileOpen = true;
    qint64 rows = 0;
    // The file is made only once the table could be read.
    const auto head = [&](const QStringList &names) {
        // Receives the column names. Later rows are matched to them by position, so visit depends
        // on header being set here.
        header = names;
        // A file that cannot be opened does not abort the read; fileOpen turns false, visit drops
        // every row, and the error is said after the read.
        if (!csv.isEmpty() && !file.open(QIODevice::WriteOnly)) {
            fileOpen = false;
            return;
        }
        if (json)
            out << '[';
        else
            out << csvLine(header);
    };
    // Called once per row. In JSON, column i of the row takes the name header[i].
    const auto visit = [&](const QVariantList &row) {
        if (!fileOpen)
            return;
        if (json) {
            // Stored as the units send them: numbers as numbers, dates and times as ISO 8601.
            QJsonObject o;
            for (int i = 0; i < row.size(); ++i) {
                const QVariant &v = row[i];
                const QString &name = header[i];
                // Nulls stay JSON null. DataLin and DATATX go through jsonMoment, and NomeServo,
                // HORATX and Linha stay strings. Every other column goes through jsonNumber.
                if (v.isNull())
                    o.insert(name, QJsonValue());
                else if (name == QLatin1String("DataLin") || name == QLatin1String("DATATX"))
                    o.insert(name, jsonMoment(v.toString()));
                else if (name == QLatin1String("NomeServo") || name == QLatin1String("HORATX")
                         || name == QLatin1String("Linha"))
                    o.insert(name, v.toString());
                else
                    o.insert(name, jsonNumber(v.toString()));
            }
            // A comma comes before every row but the first, so the output reads
            // "[\n{..},\n{..}\n]\n". rows both counts the rows and tells the first one apart.
            out << (rows ? ",\n" : "\n") << QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
        } else {
            QStringList cells;
            for (const QVariant &v : row)
                cells << (v.isNull() ? QString() : v.toString());
            out << csvLine(cells);
        }
        ++rows;
    };
    // Gets the unit keys, the date keys (empty without a range) and whether rows of every line are
    // wanted, and drives head and visit. A false from it is a read error and is said with
    // lastError.
    if (!s.events.forEachListed(unitValues, fromKey, toKey, allLines, head, visit)) {
        c.err << "Falha ao ler tbHorimetro: " << s.events.lastError() << Qt::endl;
        return false;
    }
    // Checked after the read because head only records the failure.
    if (!fileOpen) {
        c.err << "Falha ao gravar " << csv << ": " << file.errorString() << Qt::endl;
        return false;
    }
    if (json)
        out << "\n]\n";
    // The stream must be flushed before commit, or text still buffered in fileOut would be missing
    // from the committed file.
    if (!csv.isEmpty()) {
        fileOut.flush();
        if (!file.commit()) {
            c.err << "Falha ao gravar " << csv << ": " << file.errorString() << Qt::endl;
            return false;
        }
        // The row count goes to the error stream, so the data stream stays free of messages.
        c.err << rows << " linhas gravadas em " << csv << Qt::endl;
    }
    return true;
}

const CommandRegistration
    eventsList(QStringLiteral("events list"),
               QString::fromLatin1(kListUsage) + QStringLiteral("  lista a tabela de eventos"), listEvents,
               {valueOption(QStringLiteral("units"), QStringLiteral("ENDERECOS")),
                hiddenValueOption(QStringLiteral("unit")), valueOption(QStringLiteral("from"), QStringLiteral("DATA")),
                valueOption(QStringLiteral("to"), QStringLiteral("DATA")),
                valueOption(QStringLiteral("csv"), QStringLiteral("ARQUIVO")), lineOption(), allLinesOption()},
               Prints::Data);

const CommandRegistration
    eventsPurge(QStringLiteral("events purge"),
                QStringLiteral("events purge            apaga a tabela de eventos (confirme com --yes)"),
                [](Context &c) {
                    if (!c.args.isEmpty())
                        return c.badUsage();
                    // Success only when the purge reports Purged; any other result makes the
                    // command fail.
                    return purgeEventTable(c.station) == PurgeResult::Purged;
                });

const CommandRegistration logShow(QStringLiteral("log show"),
                                  QStringLiteral("log show                mostra o arquivo de log de comunicacao"),
                                  [](Context &c) {
                                      if (!c.args.isEmpty())
                                          return c.badUsage();
                                      // The log's lines are printed as they were read. A log that
                                      // cannot be read is a failure, said with its path.
                                      const auto lines = readTextLines(c.station.dir.logPath());
                                      if (!lines) {
                                          c.err << "Falha ao ler " << c.station.dir.logPath() << Qt::endl;
                                          return false;
                                      }
                                      for (const QString &l : *lines)
                                          c.out << l << Qt::endl;
                                      return true;
                                  });

const CommandRegistration
    logClear(QStringLiteral("log clear"),
             QStringLiteral("log clear               esvazia o arquivo de log (confirme com --yes)"), [](Context &c) {
                 if (!c.args.isEmpty())
                     return c.badUsage();
                 // The log is emptied by the same handler the window's button uses.
                 return Button15Click(c.station);
             });

const CommandRegistration dbpathShow(QStringLiteral("dbpath show"),
                                     QStringLiteral("dbpath show             mostra o caminho do banco de eventos"),
                                     [](Context &c) {
                                         if (!c.args.isEmpty())
                                             return c.badUsage();
                                         Station &s = c.station;
                                         // Prints two lines through displayPath: first the
                                         // configured path after "Caminho=", then the path of the
                                         // events database derived from it and the working
                                         // directory.
                                         c.out << "Caminho=" << Database::displayPath(s.config.databasePath)
                                               << Qt::endl;
                                         c.out << Database::displayPath(eventDatabasePath(s.config.databasePath, s.dir))
                                               << Qt::endl;
                                         return true;
                                     });

const CommandRegistration dbpathSet(QStringLiteral("dbpath set"),
                                    QStringLiteral("dbpath set CAMINHO      grava o caminho do banco de eventos"),
                                    [](Context &c) {
                                        // A missing, extra or empty word gives warning W037
                                        // instead of badUsage, so the usage exit code is not set.
                                        if (c.args.size() != 1 || c.args[0].isEmpty()) {
                                            c.op.message(kW037);
                                            return false;
                                        }
                                        // Succeeds only when the path was changed.
                                        return setDatabasePath(c.station, c.args[0]) == PathChange::Changed;
                                    });

} // namespace
} // namespace qm::cli
