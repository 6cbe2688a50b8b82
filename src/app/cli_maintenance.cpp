// Maintenance commands of qm7305-cli: enrolment, items, restarts and the due list
// with its CSV and PDF report.

#include "cli_commands.h"
#include "cli_syntax.h"
#include "core/common/command_line.h"
#include "core/common/regional.h"
#include "core/maintenance/due_list.h"
#include "core/maintenance/maintenance_plans.h"
#include "core/settings/line_name.h"
#include "core/station.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPdfWriter>
#include <QTextDocument>

namespace qm::cli {
namespace {

// The address must be a number from 1 to 247, so 0 is refused here.
bool parseAddress(Context &c, const QString &text, int *address)
{
    bool ok = false;
    *address = text.toInt(&ok);
    if (!ok || *address < 1 || *address > 247) {
        c.err << "Endereco invalido: " << text << Qt::endl;
        return false;
    }
    return true;
}

// A missing value becomes JSON null instead of a number.
QJsonValue jsonFigure(std::optional<double> v)
{
    return v ? QJsonValue(*v) : QJsonValue();
}

// Numbers are written with the default locale's decimal sign, without group separators and with
// the shortest digits. For example, 1234.5 under a comma-decimal locale gives "1234,5"; a missing
// value gives "-".
QString figure(std::optional<double> v)
{
    QLocale l;
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return v ? l.toString(*v, 'f', QLocale::FloatingPointShortest) : QStringLiteral("-");
}

const CommandRegistration enrol(QStringLiteral("maintenance enrol"),
                                QStringLiteral("maintenance enrol ENDERECO  cadastra a unidade para manutencao"),
                                [](Context &c) {
                                    if (c.args.size() != 1)
                                        return c.badUsage();
                                    if (!selectAddress(c, c.args[0]) || !btAddManuClick(c.station))
                                        return false;
                                    c.err << c.station.view.text(kEdit1) << Qt::endl;
                                    return true;
                                });

const CommandRegistration
    add(QStringLiteral("maintenance add"),
        QStringLiteral(
            "maintenance add ENDERECO TAREFA HORAS  nova manutencao a cada HORAS trabalhadas, a partir de agora"),
        [](Context &c) {
            int address = 0;
            if (c.args.size() != 3)
                return c.badUsage();
            if (!parseAddress(c, c.args[0], &address))
                return false;
            const std::optional<double> typed = parseHours(c.args[2]);
            // value_or(0) lets one test refuse both text that does not parse and hours of zero or
            // less. For example, "abc" and "-2" are both refused.
            const double hours = typed.value_or(0);
            if (!typed || hours <= 0) {
                c.err << kBadHours << c.args[2] << Qt::endl;
                return false;
            }
            const auto id = addPlannedItem(c.station, address, c.args[1], hours);
            // An empty id means no item was added, and the command fails.
            if (!id)
                return false;
            c.err << "Item " << *id << " cadastrado" << Qt::endl;
            return true;
        });

const CommandRegistration listPlans(
    QStringLiteral("maintenance list"),
    QStringLiteral(
        "maintenance list [ENDERECO] [--format json]  unidades cadastradas e seus itens (id, tarefa, periodo, inicio, "
        "restam)"),
    [](Context &c) {
        std::optional<int> only;
        if (c.args.size() > 1)
            return c.badUsage();
        if (c.args.size() == 1) {
            int a = 0;
            if (!parseAddress(c, c.args[0], &a))
                return false;
            only = a;
        }
        QVector<MaintenanceUnit> units;
        if (!loadUnits(c.station, units)) {
            c.op.message(kE052Maintenance);
            return false;
        }
        // Without an address filter, the listing counts as found even when no unit is enrolled.
        bool found = !only;
        QJsonArray json;
        for (const MaintenanceUnit &u : std::as_const(units)) {
            if (only && u.Endereco != *only)
                continue;
            found = true;
            QVector<MaintenanceItem> items;
            // A unit whose items cannot be read ends the whole listing, and no JSON is printed.
            if (!loadItems(c.station, u.Endereco, items)) {
                c.op.message(kE052Maintenance);
                return false;
            }
            if (c.json()) {
                QJsonArray jsonItems;
                // Each item is a copy, so TempoRes can be recomputed from the unit's TotOn without
                // changing the loaded list.
                for (MaintenanceItem i : std::as_const(items)) {
                    i.TempoRes = remainingHours(i.Periodo, i.TempoIni, u.TotOn);
                    const ItemState st = itemState(i);
                    jsonItems.append(
                        QJsonObject{{QStringLiteral("id"), i.id},
                                    {QStringLiteral("Manutencao"), i.Manutencao},
                                    {QStringLiteral("Periodo"), jsonFigure(i.Periodo)},
                                    {QStringLiteral("TempoIni"), jsonFigure(i.TempoIni)},
                                    {QStringLiteral("TempoRes"), jsonFigure(i.TempoRes)},
                                    {QStringLiteral("estado"), st == ItemState::Due       ? QStringLiteral("VENCIDA")
                                                               : st == ItemState::DueSoon ? QStringLiteral("PROXIMA")
                                                                                          : QString()}});
                }
                json.append(QJsonObject{{QStringLiteral("Endereco"), u.Endereco},
                                        {QStringLiteral("NomeServo"), u.NomeServo},
                                        {QStringLiteral("TotOn"), jsonFigure(u.TotOn)},
                                        {QStringLiteral("itens"), jsonItems}});
                continue;
            }
            // A name stored over several CRLF lines is printed on one line with ", " between its
            // parts.
            c.out << u.Endereco << " " << QString(u.NomeServo).replace(QStringLiteral("\r\n"), QStringLiteral(", "))
                  << "  TotOn " << figure(u.TotOn) << " h" << Qt::endl;
            // Hours left as of the stored totals, not as of the last recomputation.
            for (MaintenanceItem i : std::as_const(items)) {
                i.TempoRes = remainingHours(i.Periodo, i.TempoIni, u.TotOn);
                const ItemState st = itemState(i);
                c.out << "  " << i.id << "\t" << i.Manutencao << "\t" << figure(i.Periodo) << "\t" << figure(i.TempoIni)
                      << "\t" << figure(i.TempoRes)
                      << (st == ItemState::Due       ? "\tVENCIDA"
                          : st == ItemState::DueSoon ? "\tPROXIMA"
                                                     : "")
                      << Qt::endl;
            }
        }
        // This happens only when an address was given and no enrolled unit has it.
        if (!found)
            c.err << "Unidade nao cadastrada: " << *only << Qt::endl;
        else if (c.json())
            printJson(c, json);
        return found;
    },
    {}, Prints::Data);

const CommandRegistration
    restart(QStringLiteral("maintenance restart"),
            QStringLiteral("maintenance restart ENDERECO ITEM  reinicia o periodo do item (pergunta: use --yes)"),
            [](Context &c) {
                int address = 0;
                bool ok = false;
                // The id is parsed only when there are exactly two words; otherwise ok stays false
                // and the usage line is shown.
                const qint64 id = c.args.size() == 2 ? c.args[1].toLongLong(&ok) : 0;
                if (c.args.size() != 2 || !ok)
                    return c.badUsage();
                if (!parseAddress(c, c.args[0], &address))
                    return false;
                QVector<MaintenanceItem> items;
                if (!loadItems(c.station, address, items)) {
                    c.op.message(kE052Maintenance);
                    return false;
                }
                for (const MaintenanceItem &i : std::as_const(items)) {
                    if (i.id != id)
                        continue;
                    // The restart happens only after the operator, or --yes, confirms; a refusal
                    // ends the command as failed.
                    if (!confirm(c.station.op, kAskRestart) || !restartItem(c.station, address, i))
                        return false;
                    // Once restarted, the remaining hours equal the item's whole period.
                    c.err << "Item " << id << " reiniciado: restam " << figure(i.Periodo) << " h" << Qt::endl;
                    return true;
                }
                c.err << "Item " << id << " nao encontrado na unidade " << address << Qt::endl;
                return false;
            });

bool dueList(Context &c)
{
    if (!c.args.isEmpty())
        return c.badUsage();
    const bool refreshFirst = c.isSet(QStringLiteral("refresh"));
    // Every line's list is read as stored: one report, one bus, per line.
    if (c.isSet(QStringLiteral("all-lines")) && (refreshFirst || c.isSet(QStringLiteral("pdf")))) {
        c.err << "--refresh e --pdf sao de uma linha; nao se usam com --all-lines" << Qt::endl;
        c.exitCode = kExitUsage;
        return false;
    }
    // When this returns a value, the command was handled over all lines by running dueList again,
    // and that result is the answer. Otherwise the command goes on for one line.
    if (const auto all = runOnAllLines(c, dueList, UnitsPerLine::AsGiven, CsvFile::Beside))
        return *all;
    // Another line's units are on another line's bus.
    if (refreshFirst && c.isSet(QStringLiteral("line"))
        && savedLineName(c.station) != c.value(QStringLiteral("line"))) {
        c.err << "--refresh le os horimetros da linha deste diretorio; nao se usa com --line de outra linha"
              << Qt::endl;
        c.exitCode = kExitUsage;
        return false;
    }
    if (!useLineOption(c))
        return false;
    // An option that was not given yields an empty string here, which means no file is written.
    const QString pdf = c.value(QStringLiteral("pdf"));
    const QString csv = c.value(QStringLiteral("csv"));
    // Without --refresh the list is made from the totals as stored and only shown:
    // `ManSinal` keeps what the last refresh wrote.
    const DueListRun run =
        refreshFirst ? btAtualizaManClick(c.station, refreshHourTotals) : dueListFromTotals(c.station);
    if (!run.made)
        return false;
    if (c.json()) {
        printJson(c, dueListJson(run.items));
    } else {
        // Standard output gets the CSV without a BOM; the --csv file gets dueListCsv's default
        // form.
        c.out << QString::fromUtf8(dueListCsv(run.items, CsvBom::Without));
    }
    c.err << dueListStatus(run) << Qt::endl;
    // A non-empty run.silent makes the command fail even though the list has been printed.
    bool ok = run.silent.isEmpty();
    if (!csv.isEmpty())
        ok = writeCsvTo(c, csv, dueListCsv(run.items)) && ok;
    if (!pdf.isEmpty()) {
        // The report of the list printed above.
        const auto html = reportHtml(c.station, QDateTime::currentDateTime(), run.items);
        if (!html) {
            c.op.message(kE054);
            return false;
        }
        QTextDocument doc;
        doc.setHtml(*html);
        // Any old file is removed first, so it cannot pass the size check below.
        QFile::remove(pdf);
        {
            // The writer is closed at the end of this block, so the file is complete before its
            // size is checked.
            QPdfWriter writer(pdf);
            writer.setPageSize(QPageSize(QPageSize::A4));
            writer.setTitle(QStringLiteral("Relatorio"));
            doc.print(&writer);
        }
        // An empty or missing file after printing counts as a failed write.
        if (QFileInfo(pdf).size() <= 0) {
            c.err << "Falha ao gravar " << pdf << Qt::endl;
            return false;
        }
        c.err << "Relatorio gravado em " << pdf << Qt::endl;
    }
    return ok;
}

const CommandRegistration due(
    QStringLiteral("maintenance due"),
    QStringLiteral(
        "maintenance due [--refresh] [--line LINHA | --all-lines] [--pdf ARQ] [--csv ARQ] [--format json]  lista de "
        "manutencao "
        "vencida (--refresh le antes os horimetros das unidades cadastradas)"),
    dueList,
    {QCommandLineOption(QStringLiteral("refresh")), valueOption(QStringLiteral("pdf"), QStringLiteral("ARQ")),
     valueOption(QStringLiteral("csv"), QStringLiteral("ARQ")), lineOption(), allLinesOption()},
    Prints::Data);

} // namespace
} // namespace qm::cli
