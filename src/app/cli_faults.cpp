// Watchdog fault commands of qm7305-cli: poll units, list, annotate and clear
// the fault rows.

#include "cli_commands.h"
#include "cli_syntax.h"
#include "core/common/command_line.h"
#include "core/common/csv.h"
#include "core/faults/fault_log.h"
#include "core/faults/fault_poll.h"
#include "core/station.h"
#include "core/store/fault_rows.h"

#include <QFile>
#include <QLocale>

namespace qm::cli {
namespace {

// Needs --units and no words. The listed units are selected, then polled, and each unit in the
// run's result is printed.
bool poll(Context &c)
{
    if (!c.args.isEmpty() || !c.isSet(QStringLiteral("units")))
        return c.badUsage();
    if (!selectAddresses(c, c.value(QStringLiteral("units"))))
        return false;
    const FaultPollRun run = PollSelectedUnits(c.station);
    bool fault = false;
    QJsonArray units;
    // The units asked before a failure are stored: they are printed too.
    for (const UnitFaultState &u : run.units) {
        // JSON objects are gathered here and printed once, as one array, after the loop; text is
        // printed line by line.
        if (c.json())
            units.append(QJsonObject{{QStringLiteral("endereco"), int(u.address)},
                                     {QStringLiteral("maquina"), u.name},
                                     {QStringLiteral("estado"), u.state},
                                     {QStringLiteral("falha"), u.fault()}});
        else
            c.out << "Unidade " << u.address << " (" << u.name << "): " << u.state << Qt::endl;
        fault = fault || u.fault();
    }
    if (c.json())
        printJson(c, units);
    // A failed run returns false, keeping the default failure code, even when a fault was also
    // seen. Only a run that did not fail can end with the fault code.
    if (run.failed)
        return false;
    // For any unit in fault the command fails with kExitFault, the 3 the usage line promises.
    if (fault)
        c.exitCode = kExitFault;
    return !fault;
}

bool list(Context &c)
{
    if (!c.args.isEmpty())
        return c.badUsage();
    // With --all-lines, runOnAllLines runs this same function once per line and its combined
    // result is returned. Only the merged CSV goes to a --csv file. Without --all-lines the
    // listing goes on below for one line.
    if (const auto all = runOnAllLines(c, list, UnitsPerLine::AsGiven, CsvFile::Instead))
        return *all;
    if (!useLineOption(c))
        return false;
    // "--since" was the first name of the start of the range.
    const QString fromText =
        c.isSet(QStringLiteral("from")) ? c.value(QStringLiteral("from")) : c.value(QStringLiteral("since"));
    // An empty text leaves its date invalid, which stands for an open end of the range.
    QDate from, to;
    // Each given date must read as dd/MM/yyyy, else it is a usage error; "31/02/2026" is refused
    // this way.
    for (const auto &[text, date] : {std::pair{fromText, &from}, std::pair{c.value(QStringLiteral("to")), &to}}) {
        if (text.isEmpty())
            continue;
        *date = QDate::fromString(text, QStringLiteral("dd/MM/yyyy"));
        if (!date->isValid()) {
            c.err << kBadDate << text << Qt::endl;
            c.exitCode = kExitUsage;
            return false;
        }
    }
    const QString csvPath = c.value(QStringLiteral("csv"));
    Station &s = c.station;
    // The tables database is opened only when it is not open already, and it stays open after the
    // command.
    if (!s.db.isOpen() && !s.db.open(tablesDatabasePath(s.config.databasePath, s.dir))) {
        c.op.message(kE038);
        return false;
    }
    QStringList header;
    // The JSON keys below index header up to 6, so kFaultColumnCount must be at least 7.
    for (int col = 0; col < kFaultColumnCount; ++col)
        header << faultColumnName(col);
    std::vector<QStringList> rows;
    QJsonArray json;
    FaultRows faultRows(s.db);
    // The start of the range is applied by forEachSince; the end is checked per row in the
    // callback.
    const bool ok = faultRows.forEachSince(from, [&](const FaultRowText &r) {
        const QDate day = QDate::fromString(r.Data_Tx, QStringLiteral("dd/MM/yyyy"));
        // A row is skipped only when its Data_Tx parses and falls after --to. A row whose date
        // does not parse is kept.
        if (to.isValid() && day.isValid() && day > to)
            return;
        // Both the CSV row and the JSON object are built for every row, whichever output is used
        // in the end.
        rows.push_back({QString::number(r.id), r.Endereco.toString(), r.NomeServo, r.Data_Tx, r.Hora_Tx,
                        r.Estado_Servo.toString(), r.Motivo_Falha.toString()});
        // A null Endereco stays JSON null and Data_Tx goes through jsonMoment. Estado_Servo and
        // Motivo_Falha keep their stored variant type.
        json.append(QJsonObject{{header[0], r.id},
                                {header[1], r.Endereco.isNull() ? QJsonValue() : jsonNumber(r.Endereco.toString())},
                                {header[2], r.NomeServo},
                                {header[3], jsonMoment(r.Data_Tx)},
                                {header[4], r.Hora_Tx},
                                {header[5], QJsonValue::fromVariant(r.Estado_Servo)},
                                {header[6], QJsonValue::fromVariant(r.Motivo_Falha)}});
    });
    if (!ok) {
        c.op.message(kE038);
        return false;
    }
    // With --csv, nothing goes to the data stream, even when --format json is given; the row count
    // is said on the error stream.
    if (!csvPath.isEmpty()) {
        if (!writeCsvTo(c, csvPath, csvDocument(header, rows)))
            return false;
        c.err << rows.size() << " linhas gravadas em " << csvPath << Qt::endl;
        return true;
    }
    if (c.json())
        printJson(c, json);
    else
        c.out << QString::fromUtf8(csvDocument(header, rows, CsvBom::Without));
    return true;
}

bool note(Context &c)
{
    bool ok = false;
    // value(0) also works on an empty list; ok then stays false and the usage is shown.
    const qint64 id = c.args.value(0).toLongLong(&ok);
    if (c.args.size() < 2 || !ok)
        return c.badUsage();
    Station &s = c.station;
    if (!s.db.isOpen() && !s.db.open(tablesDatabasePath(s.config.databasePath, s.dir))) {
        c.op.message(kE038);
        return false;
    }
    // An id with no row is said on the error stream before any answer is queued.
    if (!FaultRows(s.db).row(id)) {
        c.err << "Registro " << id << " nao existe." << Qt::endl;
        return false;
    }
    // As the window does: the text answers the input box for the row chosen.
    FaultLog log;
    log.currentId = id;
    // The text is every word after the id joined with single spaces, so "12 correia rompida" notes
    // "correia rompida". It is queued first, ahead of --input answers.
    c.op.inputs.prepend(c.args.mid(1).join(QLatin1Char(' ')));
    return btAnotarFalhaClick(s, log);
}

bool clear(Context &c)
{
    if (!c.args.isEmpty())
        return c.badUsage();
    // A FaultLog with nothing set goes to the window's table-clearing handler.
    FaultLog log;
    return btApagarTabClick(c.station, log);
}

const CommandRegistration pollCommand(
    QStringLiteral("faults poll"),
    QStringLiteral("faults poll --units 1,2 [--format json]  le o estado de falha (WDT) das unidades; sai com 3 "
                   "se alguma nao esta ok"),
    poll, {valueOption(QStringLiteral("units"), QStringLiteral("ENDERECOS"))}, Prints::Data);
// --since is hidden from the help but still accepted by list as the start of the range.
const CommandRegistration listCommand(
    QStringLiteral("faults list"),
    QStringLiteral("faults list [--from DD/MM/AAAA] [--to DD/MM/AAAA] [--line LINHA | --all-lines] [--csv ARQUIVO] "
                   "[--format json]  "
                   "lista as falhas"),
    list,
    {valueOption(QStringLiteral("from"), QStringLiteral("DATA")),
     valueOption(QStringLiteral("to"), QStringLiteral("DATA")), hiddenValueOption(QStringLiteral("since")),
     valueOption(QStringLiteral("csv"), QStringLiteral("ARQUIVO")), lineOption(), allLinesOption()},
    Prints::Data);
const CommandRegistration
    noteCommand(QStringLiteral("faults note"),
                QStringLiteral("faults note ID TEXTO...  anota o motivo da falha (ate 255 caracteres)"), note);
const CommandRegistration clearCommand(QStringLiteral("faults clear"),
                                       QStringLiteral("faults clear  apaga toda a tabela de falhas (pergunta; --yes)"),
                                       clear);

} // namespace
} // namespace qm::cli
