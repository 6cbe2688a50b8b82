/*
 * Shared machinery of the CLI commands: the command table that registrations fill, usage errors,
 * option builders, address selection on the station's machine list, and JSON and CSV output.
 * runOnAllLines runs one command once per plant line by switching the station's shown line with
 * showLine, capturing each run's output in a Context of its own, then merging the runs into one
 * JSON array or one CSV with a leading Linha column. It restores the line shown before whenever it
 * gets as far as running the lines. The selection helpers set the list's selection and then call
 * BuildSelection.
 */
#include "cli_commands.h"
#include "cli_service_manager.h"

#include "core/settings/line_name.h"

#include "core/analytics/result_csv.h"
#include "core/analytics/result_json.h"
#include "core/common/command_line.h"
#include "core/common/csv.h"
#include "core/settings/line_choice.h"
#include "core/station.h"
#include "core/store/event_table.h"
#include "core/store/unit_rows.h"

#include <QJsonDocument>

namespace qm::cli {

// A function-local static is built on first use, so registrations that are static objects in other
// files can add to it whatever their initialization order; the map keeps commands sorted by name.
std::map<QString, CommandInfo> &commandTable()
{
    static std::map<QString, CommandInfo> table;
    return table;
}

// The usage text up to its first double space is the syntax without its description: "clock set
// ENDERECO    acerta ..." gives "clock set ENDERECO". Returning false lets a command write `return
// c.badUsage()`.
bool Context::badUsage()
{
    err << logLine(LogPriority::Error, QStringLiteral("Uso: ") + usage.section(QStringLiteral("  "), 0, 0).trimmed())
        << Qt::endl;
    exitCode = kExitUsage;
    return false;
}

QCommandLineOption valueOption(const QString &name, const QString &valueName)
{
    return QCommandLineOption(name, QString(), valueName);
}

QCommandLineOption lineOption()
{
    return QCommandLineOption(QStringLiteral("line"), QString(), QStringLiteral("LINHA"));
}

// Without --line the station keeps its current line; a line showLine cannot show is reported and
// fails the command.
bool useLineOption(Context &c)
{
    if (!c.isSet(QStringLiteral("line")))
        return true;
    QString error;
    if (showLine(c.station, c.value(QStringLiteral("line")), &error))
        return true;
    c.err << error << Qt::endl;
    return false;
}

QCommandLineOption allLinesOption()
{
    return QCommandLineOption(QStringLiteral("all-lines"));
}

namespace {

// The records of a CSV document (no mark), each as it stands without its CRLF;
// a line break inside quotes belongs to its field.
QStringList csvRecords(const QString &doc)
{
    // A quote toggles the quoted state, so a doubled quote inside a field toggles twice and leaves
    // it unchanged. Only a CRLF outside quotes ends a record; a lone CR or LF stays in it. For
    // `a;"x\r\ny"\r\nb\r\n` the records are `a;"x\r\ny"` and `b`. A last record without CRLF is
    // kept if not empty.
    QStringList records;
    QString current;
    bool quoted = false;
    for (qsizetype i = 0; i < doc.size(); ++i) {
        const QChar ch = doc[i];
        if (ch == QLatin1Char('"'))
            quoted = !quoted;
        if (!quoted && ch == QLatin1Char('\r') && i + 1 < doc.size() && doc[i + 1] == QLatin1Char('\n')) {
            records << current;
            current.clear();
            ++i;
            continue;
        }
        current += ch;
    }
    if (!current.isEmpty())
        records << current;
    return records;
}

// One line's name and the text its run printed.
struct LineRun {
    QString line;
    QString out;
};

// Every run's CSV in one document, the line first; the head once.
QString mergedCsv(const std::vector<LineRun> &runs)
{
    // The first record of each run is its head; only the first non-empty run's head is written,
    // prefixed with Linha. For line linha2 printing "A;B\r\n1;2\r\n" the result is
    // "Linha;A;B\r\nlinha2;1;2\r\n". Runs with no records are skipped.
    QString doc;
    bool headWritten = false;
    for (const LineRun &r : runs) {
        QStringList records = csvRecords(r.out);
        if (records.isEmpty())
            continue;
        if (!headWritten) {
            doc += csvField(QStringLiteral("Linha")) + QLatin1Char(';') + records.first() + QStringLiteral("\r\n");
            headWritten = true;
        }
        for (qsizetype i = 1; i < records.size(); ++i)
            doc += csvField(r.line) + QLatin1Char(';') + records[i] + QStringLiteral("\r\n");
    }
    return doc;
}

// Runs `command` for each line into `runs`; false when a run failed.
bool runLines(Context &c, const Command &command, const QStringList &lines, UnitsPerLine units, Format format,
              std::vector<LineRun> &runs, bool sayErrors)
{
    Station &s = c.station;
    bool ok = true;
    // --units is parsed once for every line; a part that is not a number becomes 0.
    QList<int> given;
    if (units == UnitsPerLine::MachinesOfLine) {
        for (const QString &u : c.value(QStringLiteral("units")).split(QLatin1Char(','), Qt::SkipEmptyParts))
            given << u.trimmed().toInt();
    }
    for (const QString &line : lines) {
        QString error;
        // A line that cannot be shown fails the whole call but the other lines still run.
        if (!showLine(s, line, &error)) {
            c.err << error << Qt::endl;
            ok = false;
            continue;
        }
        // The inner run gets empty all-lines, line and csv: the line is already chosen here, and
        // the CSV file is written once by runOnAllLines from the merged output.
        QHash<QString, QString> overrides{{QStringLiteral("all-lines"), QString()},
                                          {QStringLiteral("line"), QString()},
                                          {QStringLiteral("csv"), QString()}};
        // Only addresses with a named machine on this line, narrowed by --units; with --units 3,40
        // on a line naming machines 1-32 the run gets "3". A line left with none adds no run.
        if (units == UnitsPerLine::MachinesOfLine) {
            QStringList addresses;
            for (int a = 1; a < s.machines.count(); ++a)
                if (!s.machines.name(a).isEmpty() && (given.isEmpty() || given.contains(a)))
                    addresses << QString::number(a);
            if (addresses.isEmpty())
                continue;
            overrides.insert(QStringLiteral("units"), addresses.join(QLatin1Char(',')));
        }
        QString out, said;
        QTextStream outStream(&out), errStream(&said);
        // The run prints into strings, with exit code 0, so its output can be merged and its
        // errors labelled.
        Context run{s, c.op, outStream, errStream, c.args, c.options, c.usage, format, 0, overrides};
        const bool runOk = command(run);
        outStream.flush();
        errStream.flush();
        if (sayErrors) {
            const QString name = line.isEmpty() ? kUnnamedLine : line;
            for (const QString &text : said.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                c.err << "Linha " << name << ": " << text << Qt::endl;
        }
        if (!runOk) {
            ok = false;
            // The first failing run's exit code is kept, unless the outer context already has one.
            if (run.exitCode != 0 && c.exitCode == 0)
                c.exitCode = run.exitCode;
        }
        // A failed run's output is still merged.
        runs.push_back({line, out});
    }
    return ok;
}

} // namespace

// No --all-lines gives nullopt, telling the caller to run the command once as usual.
std::optional<bool> runOnAllLines(Context &c, const Command &command, UnitsPerLine units, CsvFile file)
{
    if (!c.isSet(QStringLiteral("all-lines")))
        return std::nullopt;
    if (c.isSet(QStringLiteral("line"))) {
        c.err << "--line e --all-lines: escolha um dos dois" << Qt::endl;
        c.exitCode = kExitUsage;
        return false;
    }
    Station &s = c.station;
    if (!s.db.isOpen() && !s.db.open(tablesDatabasePath(s.config.databasePath, s.dir))) {
        c.err << s.db.lastError() << Qt::endl;
        return false;
    }
    // Lines whose events only are in an event file of their own count too.
    if (!s.events.isOpen())
        s.events.open(eventDatabasePath(s.config.databasePath, s.dir));
    const auto lines = plantLines(s);
    if (!lines) {
        c.err << "Falha ao ler as linhas do banco: " << s.db.lastError() << Qt::endl;
        return false;
    }
    // The line shown now, shown again after the runs.
    const QString before = s.line();
    const QString csvPath = c.value(QStringLiteral("csv"));
    std::vector<LineRun> runs;
    bool ok = runLines(c, command, *lines, units, c.format, runs, true);
    // No run at all here means no line had a machine at the requested addresses.
    if (runs.empty() && units == UnitsPerLine::MachinesOfLine) {
        c.err << "Nenhuma linha tem maquinas nos enderecos pedidos" << Qt::endl;
        QString error;
        showLine(s, before, &error);
        return false;
    }
    QString csv;
    if (c.json()) {
        QJsonArray all;
        for (const LineRun &r : runs) {
            // A run whose output is not a JSON array contributes no rows.
            const QJsonArray rows = QJsonDocument::fromJson(r.out.toUtf8()).array();
            for (const QJsonValue &v : rows) {
                QJsonObject o = v.toObject();
                o.insert(QStringLiteral("Linha"), r.line);
                all.append(o);
            }
        }
        // With --csv, the JSON is printed only when the file goes beside it.
        if (csvPath.isEmpty() || file == CsvFile::Beside)
            printJson(c, all);
        if (!csvPath.isEmpty()) {
            // The file is CSV whatever the format printed: once more as CSV, quietly.
            std::vector<LineRun> csvRuns;
            // The second pass's result and errors are ignored; only its CSV text is used.
            runLines(c, command, *lines, units, Format::Default, csvRuns, false);
            csv = mergedCsv(csvRuns);
        }
    } else {
        csv = mergedCsv(runs);
        if (csvPath.isEmpty() || file == CsvFile::Beside)
            c.out << csv;
    }
    if (!csvPath.isEmpty())
        ok = writeCsvTo(c, csvPath, kCsvBom + csv.toUtf8()) && ok;
    QString error;
    showLine(s, before, &error);
    return ok;
}

QCommandLineOption hiddenValueOption(const QString &name)
{
    QCommandLineOption o(name, QString(), QStringLiteral("VALOR"));
    o.setFlags(QCommandLineOption::HiddenFromHelp);
    return o;
}

// Each part must be a whole number from 0 to the list's count minus one. "2, 5" selects units 2
// and 5 with 2 current; the old selection is cleared only after the whole list has parsed.
bool selectAddresses(Context &c, const QString &list)
{
    Station &s = c.station;
    QList<int> addrs;
    for (const QString &part : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int addr = part.trimmed().toInt(&ok);
        if (!ok || addr < 0 || addr >= s.machines.count()) {
            c.err << "Endereco " << part << " nao esta na lista de maquinas" << Qt::endl;
            return false;
        }
        addrs << addr;
    }
    if (addrs.isEmpty()) {
        c.err << "Nenhum endereco informado" << Qt::endl;
        return false;
    }
    s.machines.clearSelection();
    for (int a : addrs)
        s.machines.setSelected(a, true);
    s.machines.setCurrentItem(addrs.first());
    return s.BuildSelection();
}

// A single address, still checked and selected through selectAddresses.
bool selectAddress(Context &c, const QString &text)
{
    if (text.contains(QLatin1Char(','))) {
        c.err << "Informe um so endereco" << Qt::endl;
        return false;
    }
    return selectAddresses(c, text);
}

void printJson(Context &c, const QJsonValue &value)
{
    c.out << QString::fromUtf8(jsonDocument(value));
    c.out.flush();
}

// The confirmation goes to the error stream, keeping standard output for the data.
bool writeCsvTo(Context &c, const QString &path, const QByteArray &data)
{
    QString error;
    if (!writeCsvFile(path, data, &error)) {
        c.err << "Falha ao gravar " << path << ": " << error << Qt::endl;
        return false;
    }
    c.err << "CSV gravado: " << path << Qt::endl;
    return true;
}

} // namespace qm::cli
