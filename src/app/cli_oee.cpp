// Production figures of qm7305-cli: the line's shift calendar, the rejects
// and stop reasons operators enter, and the OEE, stop and Pareto tables, each
// shown as the cells of core/oee/oee_table.h so that they read as in the
// window and on the board.

#include "cli_commands.h"
#include "cli_syntax.h"
#include "core/analytics/results.h"
#include "core/common/command_line.h"
#include "core/oee/oee.h"
#include "core/oee/oee_table.h"
#include "core/settings/line_choice.h"
#include "core/settings/line_name.h"
#include "core/station.h"
#include "core/store/oee_rows.h"

#include <QFile>
#include <functional>

namespace qm::cli {
namespace {

// Implements the production commands of the CLI: the line's shift calendar (turnos), OEE and stop
// figures (oee, paradas), rejects (refugos) and the plant's stop reasons (motivos). Each handler
// selects the line with useLineOption where the command takes --line, opens the events database
// through oeeDatabase, and reads or writes through an OeeTables wrapped around it. Calendar edits
// run inside withCalendar, which reads the line's calendar, and end in keepCalendar, which checks
// the calendar with calendarProblem before saving it. The figure commands parse FigureArgs, gather
// rows or stops for one line or for every line with collectLines, and print one table as text,
// JSON or CSV. Failures and confirmations go to c.err, so c.out carries only data.
const QString kDayForm = QStringLiteral("dd/MM/yyyy");
const QString kMomentForm = QStringLiteral("dd/MM/yyyy HH:mm:ss");

QString lineLabel(const Station &s)
{
    // Falls back to kUnnamedLine when the station has no line name, so messages never show an
    // empty line.
    return s.line().isEmpty() ? kUnnamedLine : s.line();
}

// The production tables live beside the events: one database for every PC
// and the board of the line.
Database *oeeDatabase(Context &c)
{
    Station &s = c.station;
    // An events database already open is reused; otherwise its path is built from the configured
    // database path and the station directory. On failure the error is reported here and null is
    // returned, so callers only need to stop.
    if (!s.events.isOpen() && !s.events.open(eventDatabasePath(s.config.databasePath, s.dir))) {
        c.err << "Falha ao abrir o banco de dados: " << s.events.lastError() << Qt::endl;
        return nullptr;
    }
    return &s.events.database();
}

// Who entered a figure: the login, as the desktop program records it.
QString userName()
{
    // An unset or empty USER falls back to the program name, so a figure always records some
    // author.
    const QString user = qEnvironmentVariable("USER");
    return user.isEmpty() ? QStringLiteral("qm7305-cli") : user;
}

QString machineLabel(const Station &s, int address)
{
    // For example a machine named Prensa at address 3 reads "Prensa (3)".
    return s.machines.name(address) + QStringLiteral(" (") + QString::number(address) + QLatin1Char(')');
}

// A named machine of the line shown.
std::optional<int> lineMachine(Context &c, const QString &text)
{
    // toInt gives 0 for text that is not a number, so such text fails the address < 1 test. Valid
    // addresses run from 1 to count - 1, and a slot with no name counts as not on the line.
    const int address = text.toInt();
    if (address < 1 || address >= c.station.machines.count() || c.station.machines.name(address).isEmpty()) {
        c.err << "Endereco " << text << " nao esta na lista de maquinas" << Qt::endl;
        return std::nullopt;
    }
    return address;
}

// Always returns false, so a caller can end with return tableFailure(...).
bool tableFailure(Context &c, const QString &what, const OeeTables &t)
{
    c.err << what << ": " << t.lastError() << Qt::endl;
    return false;
}

// The only helper here that sets exitCode, so wrong arguments leave with kExitUsage while database
// and calendar failures do not set it.
bool usageError(Context &c, const QString &text)
{
    c.err << text << Qt::endl;
    c.exitCode = kExitUsage;
    return false;
}

// ---- turnos ---------------------------------------------------------------

// The line's calendar, or nothing (said).
std::optional<oee::ShiftCalendar> readCalendar(Context &c, OeeTables &t)
{
    // The empty optional is passed on unchanged; the failure is only reported, and the caller
    // decides to stop.
    auto calendar = t.calendar();
    if (!calendar)
        tableFailure(c, QStringLiteral("Falha ao ler os turnos da linha ") + lineLabel(c.station), t);
    return calendar;
}

// Keeps a changed calendar, when it can be kept.
bool keepCalendar(Context &c, OeeTables &t, const oee::ShiftCalendar &calendar, const QString &done)
{
    // The calendar is checked before any write, so one that calendarProblem refuses never reaches
    // the database; its message is printed as it comes.
    if (const QString why = oee::calendarProblem(calendar); !why.isEmpty()) {
        c.err << why << Qt::endl;
        return false;
    }
    if (!t.saveCalendar(calendar))
        return tableFailure(c, QStringLiteral("Falha ao gravar os turnos da linha ") + lineLabel(c.station), t);
    // The confirmation is printed only after saveCalendar succeeded.
    c.err << done << Qt::endl;
    return true;
}

// Runs `use` on the calendar of the line the command names, as its database has it.
bool withCalendar(Context &c, const std::function<bool(OeeTables &, oee::ShiftCalendar &)> &use)
{
    // The line is selected before the database is opened and the calendar read, so both belong to
    // the line given with --line.
    if (!useLineOption(c))
        return false;
    Database *db = oeeDatabase(c);
    if (!db)
        return false;
    OeeTables t(*db);
    auto calendar = readCalendar(c, t);
    // use runs only when the calendar was read. It gets a modifiable copy, and nothing is saved
    // unless use calls keepCalendar.
    return calendar && use(t, *calendar);
}

QJsonObject calendarJson(const QString &line, const oee::ShiftCalendar &calendar)
{
    // Each break is rendered on its own through breaksText with a one-element list, so "pausas" is
    // an array of strings. Days off are written in ISO form (yyyy-MM-dd), not in the dd/MM/yyyy
    // form the commands accept.
    QJsonArray shifts, daysOff;
    for (const oee::Shift &s : calendar.shifts) {
        QJsonArray breaks;
        for (const oee::Break &b : s.breaks)
            breaks.append(oee::breaksText({b}));
        shifts.append(QJsonObject{{QStringLiteral("nome"), s.name},
                                  {QStringLiteral("inicio"), oee::clockText(s.start)},
                                  {QStringLiteral("fim"), oee::clockText(s.end)},
                                  {QStringLiteral("dias"), s.days},
                                  {QStringLiteral("pausas"), breaks}});
    }
    for (const QDate &d : calendar.daysOff)
        daysOff.append(d.toString(Qt::ISODate));
    return QJsonObject{
        {QStringLiteral("Linha"), line}, {QStringLiteral("turnos"), shifts}, {QStringLiteral("folgas"), daysOff}};
}

bool turnosShow(Context &c)
{
    return withCalendar(c, [&](OeeTables &, oee::ShiftCalendar &calendar) {
        // Without --format json the calendar is printed in the calendarCsv form, which the help
        // text offers as the input of turnos import.
        if (c.json())
            printJson(c, calendarJson(c.station.line(), calendar));
        else
            c.out << oee::calendarCsv(calendar);
        return true;
    });
}

bool turnosSet(Context &c)
{
    QString why;
    // The shift is built and checked before the database is opened, so a bad time, day list or
    // break fails with the usage exit code and nothing is read.
    const auto shift = oee::makeShift(c.args[0], c.value(QStringLiteral("inicio")), c.value(QStringLiteral("fim")),
                                      c.value(QStringLiteral("dias")), c.value(QStringLiteral("pausas")), &why);
    if (!shift)
        return usageError(c, why);
    return withCalendar(c, [&](OeeTables &t, oee::ShiftCalendar &calendar) {
        // A shift with the same name, compared exactly, is replaced in place and keeps its
        // position in the calendar; otherwise the new shift is appended at the end.
        auto same = std::find_if(calendar.shifts.begin(), calendar.shifts.end(),
                                 [&](const oee::Shift &s) { return s.name == shift->name; });
        if (same != calendar.shifts.end())
            *same = *shift;
        else
            calendar.shifts.push_back(*shift);
        // The ", pausas" part is added only when the shift has breaks; with none, the message ends
        // at the days.
        return keepCalendar(c, t, calendar,
                            QStringLiteral("Turno %1 gravado na linha %2: %3 a %4, dias %5%6")
                                .arg(shift->name, lineLabel(c.station), oee::clockText(shift->start),
                                     oee::clockText(shift->end), shift->days,
                                     shift->breaks.empty() ? QString()
                                                           : QStringLiteral(", pausas ") + oee::breaksText(shift->breaks)));
    });
}

bool turnosRemove(Context &c)
{
    return withCalendar(c, [&](OeeTables &t, oee::ShiftCalendar &calendar) {
        // The name is trimmed here; the comparison itself is exact and case-sensitive.
        const QString name = c.args[0].trimmed();
        // remove_if moves the shifts that stay to the front and returns the start of the
        // leftovers; a result equal to end() means no shift had the name, so nothing is saved.
        // Every shift with that name is dropped, not only the first.
        const auto gone = std::remove_if(calendar.shifts.begin(), calendar.shifts.end(),
                                         [&](const oee::Shift &s) { return s.name == name; });
        if (gone == calendar.shifts.end()) {
            c.err << "Turno " << name << " nao cadastrado na linha " << lineLabel(c.station) << Qt::endl;
            return false;
        }
        calendar.shifts.erase(gone, calendar.shifts.end());
        return keepCalendar(c, t, calendar,
                            QStringLiteral("Turno %1 retirado da linha %2").arg(name, lineLabel(c.station)));
    });
}

bool turnosFolga(Context &c)
{
    return withCalendar(c, [&](OeeTables &t, oee::ShiftCalendar &calendar) {
        // The argument is read in kDayForm, and the date it gives is used as the key both for
        // adding and for removing.
        const QDate day = QDate::fromString(c.args[0], kDayForm);
        const bool remove = c.isSet(QStringLiteral("remove"));
        // erase reports how many entries it removed, so zero means the day was not a day off, and
        // the command fails without saving.
        if (remove && !calendar.daysOff.erase(day)) {
            c.err << "Folga " << c.args[0] << " nao cadastrada na linha " << lineLabel(c.station) << Qt::endl;
            return false;
        }
        if (!remove)
            calendar.daysOff.insert(day);
        return keepCalendar(c, t, calendar,
                            QStringLiteral("Folga %1 %2 linha %3")
                                .arg(c.args[0], remove ? QStringLiteral("retirada da") : QStringLiteral("gravada na"),
                                     lineLabel(c.station)));
    });
}

// Why a calendar file is refused, naming its line also when the problem is
// between two shifts: the first line whose shifts cannot be kept together.
QString importProblem(const QString &text, const QString &error)
{
    if (error.startsWith(QLatin1String("Linha ")))
        return error;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype n = 1; n <= lines.size(); ++n) {
        QString why;
        if (!oee::parseCalendarCsv(lines.mid(0, n).join(QLatin1Char('\n')), &why))
            return QStringLiteral("Linha %1: %2").arg(n).arg(why);
    }
    return error;
}

bool turnosImport(Context &c)
{
    const QString path = c.args[0];
    QFile file(path);
    // The whole file is read and parsed before the line is selected or the database opened, so a
    // file that cannot be read or parsed changes nothing.
    if (!file.open(QIODevice::ReadOnly)) {
        c.err << "Falha ao ler " << path << ": " << file.errorString() << Qt::endl;
        return false;
    }
    const QString text = QString::fromUtf8(file.readAll());
    QString why;
    const auto calendar = oee::parseCalendarCsv(text, &why);
    if (!calendar) {
        c.err << "Turnos nao importados de " << path << " (nada mudou): " << importProblem(text, why) << Qt::endl;
        return false;
    }
    if (!useLineOption(c))
        return false;
    Database *db = oeeDatabase(c);
    if (!db)
        return false;
    OeeTables t(*db);
    // The parsed calendar replaces the line's calendar whole; the stored one is neither read nor
    // merged.
    return keepCalendar(c, t, *calendar,
                        QStringLiteral("Linha %1: %2 turno(s) e %3 folga(s) importados de %4")
                            .arg(lineLabel(c.station))
                            .arg(calendar->shifts.size())
                            .arg(calendar->daysOff.size())
                            .arg(path));
}

// Appended to the help text of each command that takes --line.
const QString kLineWord = QStringLiteral(" [--line LINHA]");

// Each registration pairs the command words with its help line, its handler and its options; the
// commands registered with Prints::Data are the ones whose output is data.
const CommandRegistration turnosShowCommand(
    QStringLiteral("turnos show"),
    QStringLiteral("turnos show [--line LINHA] [--format json]  os turnos e as folgas da linha (CSV de turnos import)"),
    turnosShow, {lineOption()}, Prints::Data);
const CommandRegistration
    turnosSetCommand(QStringLiteral("turnos set"),
                     QStringLiteral("turnos set NOME --inicio HH:MM --fim HH:MM --dias DIAS [--pausas HH:MM-HH:MM,...]")
                         + kLineWord + QStringLiteral("  cadastra o turno (ou muda o de mesmo nome)"),
                     turnosSet,
                     {valueOption(QStringLiteral("inicio"), QStringLiteral("HH:MM")),
                      valueOption(QStringLiteral("fim"), QStringLiteral("HH:MM")),
                      valueOption(QStringLiteral("dias"), QStringLiteral("DIAS")),
                      valueOption(QStringLiteral("pausas"), QStringLiteral("HH:MM-HH:MM,...")), lineOption()});
const CommandRegistration turnosRemoveCommand(QStringLiteral("turnos remove"),
                                              QStringLiteral("turnos remove NOME") + kLineWord
                                                  + QStringLiteral("  retira o turno da linha"),
                                              turnosRemove, {lineOption()});
const CommandRegistration
    turnosFolgaCommand(QStringLiteral("turnos folga"),
                       QStringLiteral("turnos folga DD/MM/AAAA [--remove]") + kLineWord
                           + QStringLiteral("  dia sem turno algum na linha (--remove: volta a ser dia de trabalho)"),
                       turnosFolga, {QCommandLineOption(QStringLiteral("remove")), lineOption()});
const CommandRegistration turnosImportCommand(
    QStringLiteral("turnos import"),
    QStringLiteral("turnos import ARQUIVO") + kLineWord
        + QStringLiteral("  troca os turnos e folgas da linha pelos do CSV (nada muda se houver erro)"),
    turnosImport, {lineOption()});

// ---- oee, paradas ----------------------------------------------------------

struct FigureArgs {
    // From --from, in kDayForm; text that is missing or in another form gives an invalid QDate.
    QDate from;
    QDate to;
    // An empty list stands for every named machine of the line (see machinesOf).
    QList<int> units; // empty: every named machine of the line
    // Empty means no shift filter.
    QString shift;
};

std::optional<FigureArgs> figureArgs(Context &c)
{
    FigureArgs a;
    a.from = QDate::fromString(c.value(QStringLiteral("from")), kDayForm);
    a.to = QDate::fromString(c.value(QStringLiteral("to")), kDayForm);
    // Only the order of the two dates is checked here.
    if (a.to < a.from) {
        usageError(c, QStringLiteral("Faixa invalida: --to antes de --from"));
        return std::nullopt;
    }
    // SkipEmptyParts drops stray commas, so "1,,2," gives [1, 2]; an entry that is not a number
    // becomes 0, which machinesOf does not count as a machine of the line.
    for (const QString &u : c.value(QStringLiteral("units")).split(QLatin1Char(','), Qt::SkipEmptyParts))
        a.units << u.trimmed().toInt();
    a.shift = c.value(QStringLiteral("turno")).trimmed();
    return a;
}

// The machines asked for, of the line shown; with `strict`, an address the
// line does not name is an error (said), else it is left out.
std::optional<std::vector<oee::Machine>> machinesOf(Context &c, const FigureArgs &a, bool strict)
{
    const Station &s = c.station;
    std::vector<oee::Machine> machines;
    // With no --units, every address from 1 to count - 1 that has a name is taken, in address
    // order.
    if (a.units.isEmpty()) {
        for (int addr = 1; addr < s.machines.count(); ++addr)
            if (!s.machines.name(addr).isEmpty())
                machines.push_back({addr, s.machines.name(addr)});
        return machines;
    }
    // With --units, the addresses keep the order in which they were typed. strict is set for a
    // single line; across the plant an address one line does not name is only left out.
    for (int addr : a.units) {
        if (addr >= 1 && addr < s.machines.count() && !s.machines.name(addr).isEmpty())
            machines.push_back({addr, s.machines.name(addr)});
        else if (strict) {
            c.err << "Endereco " << addr << " nao esta na lista de maquinas" << Qt::endl;
            return std::nullopt;
        }
    }
    return machines;
}

oee::Request requestOf(Context &c, const FigureArgs &a, std::vector<oee::Machine> machines)
{
    // The machines are moved into the request together with the range, the station's wall-clock
    // time, the shift filter and the collections' reset counters read from the station directory.
    return oee::Request{a.from, a.to, std::move(machines), c.station.clock.wallTime(), a.shift,
                        oee::collectionsResetCounters(c.station.dir)};
}

// What a computation of the line shown gave: rows, or why not.
enum class LineOutcome { Done, Skipped, Failed };

bool hasShift(const oee::ShiftCalendar &calendar, const QString &shift)
{
    // Shift names compare exactly, as in turnos set and turnos remove.
    return std::any_of(calendar.shifts.begin(), calendar.shifts.end(),
                       [&](const oee::Shift &s) { return s.name == shift; });
}

// A shift asked for by name must be the line's.
bool knowsShift(Context &c, const oee::ShiftCalendar &calendar, const QString &shift)
{
    // An empty name means no shift filter and is always accepted.
    if (shift.isEmpty() || hasShift(calendar, shift))
        return true;
    c.err << "Turno " << shift << " nao cadastrado na linha " << lineLabel(c.station) << Qt::endl;
    return false;
}

LineOutcome oeeRowsOfLine(Context &c, const FigureArgs &a, bool wholePlant, std::vector<oee::Row> &rows)
{
    Database *db = oeeDatabase(c);
    if (!db)
        return LineOutcome::Failed;
    OeeTables t(*db);
    const auto calendar = readCalendar(c, t);
    if (!calendar)
        return LineOutcome::Failed;
    // Across the plant a line without shifts, or without the shift asked
    // for, has nothing planned to show; alone it is told.
    if (calendar->shifts.empty()) {
        if (wholePlant)
            return LineOutcome::Skipped;
        c.err << "Linha " << lineLabel(c.station) << " sem turnos cadastrados: nada planejado" << Qt::endl;
        return LineOutcome::Failed;
    }
    // This test comes before knowsShift, so a plant-wide run passes over a line without the shift
    // instead of printing an error and failing on it.
    if (wholePlant && !a.shift.isEmpty() && !hasShift(*calendar, a.shift))
        return LineOutcome::Skipped;
    if (!knowsShift(c, *calendar, a.shift))
        return LineOutcome::Failed;
    // Unknown addresses are errors only when a single line is asked for.
    const auto machines = machinesOf(c, a, !wholePlant);
    if (!machines)
        return LineOutcome::Failed;
    // A single line with no machines is Done with no rows; the plant-wide case is Skipped, so it
    // does not count toward the "nothing planned" test in collectLines.
    if (machines->empty())
        return wholePlant ? LineOutcome::Skipped : LineOutcome::Done;
    QString error;
    const auto lineRows = oee::computeRows(*db, requestOf(c, a, *machines), &error);
    if (!lineRows) {
        c.err << "Falha ao calcular o OEE da linha " << lineLabel(c.station) << ": " << error << Qt::endl;
        return LineOutcome::Failed;
    }
    // Rows are appended, so with --all-lines the rows of every line gather in one vector, in the
    // order of the lines.
    rows.insert(rows.end(), lineRows->begin(), lineRows->end());
    return LineOutcome::Done;
}

// Unlike oeeRowsOfLine, a line with no shifts is neither skipped nor refused, and an empty machine
// list still goes to computeStops.
LineOutcome stopsOfLine(Context &c, const FigureArgs &a, bool wholePlant, std::vector<oee::Stop> &stops)
{
    Database *db = oeeDatabase(c);
    if (!db)
        return LineOutcome::Failed;
    OeeTables t(*db);
    const auto calendar = readCalendar(c, t);
    if (!calendar)
        return LineOutcome::Failed;
    if (wholePlant && !a.shift.isEmpty() && !hasShift(*calendar, a.shift))
        return LineOutcome::Skipped;
    if (!knowsShift(c, *calendar, a.shift))
        return LineOutcome::Failed;
    // The minimum stop length is read for each line from the same tables and passed to
    // computeStops.
    const auto minimum = t.minStopSecs();
    if (!minimum) {
        tableFailure(c, QStringLiteral("Falha ao ler a parada minima"), t);
        return LineOutcome::Failed;
    }
    const auto machines = machinesOf(c, a, !wholePlant);
    if (!machines)
        return LineOutcome::Failed;
    QString error;
    const auto lineStops = oee::computeStops(*db, requestOf(c, a, *machines), *minimum, &error);
    if (!lineStops) {
        c.err << "Falha ao calcular as paradas da linha " << lineLabel(c.station) << ": " << error << Qt::endl;
        return LineOutcome::Failed;
    }
    stops.insert(stops.end(), lineStops->begin(), lineStops->end());
    return LineOutcome::Done;
}

// Runs `ofLine` for the line asked for or, with --all-lines, for every line
// of the database, the station shown back on its own line afterwards.
template <typename Item>
bool collectLines(Context &c, const FigureArgs &a, std::vector<Item> &items,
                  LineOutcome (*ofLine)(Context &, const FigureArgs &, bool, std::vector<Item> &))
{
    // For a single line only Done counts as success; Skipped is returned only when wholePlant is
    // true, so it never reaches this branch.
    if (!c.isSet(QStringLiteral("all-lines")))
        return useLineOption(c) && ofLine(c, a, false, items) == LineOutcome::Done;
    Station &s = c.station;
    // The database is opened before the lines are listed; its failure has already been reported.
    if (!oeeDatabase(c))
        return false;
    const auto lines = plantLines(s);
    if (!lines) {
        c.err << "Falha ao ler as linhas do banco: " << s.db.lastError() << Qt::endl;
        return false;
    }
    // The line shown before the loop is kept so it can be selected again afterwards, because
    // showLine changes the station's line for each pass.
    const QString before = s.line();
    bool ok = true, any = false;
    for (const QString &line : *lines) {
        QString error;
        // A line that cannot be shown is reported and marks the run as failed, but the other lines
        // are still computed.
        if (!qm::showLine(s, line, &error)) {
            c.err << error << Qt::endl;
            ok = false;
            continue;
        }
        const LineOutcome outcome = ofLine(c, a, true, items);
        // ok stays false once any line fails; any records whether at least one line was Done.
        ok = ok && outcome != LineOutcome::Failed;
        any = any || outcome == LineOutcome::Done;
    }
    QString error;
    // The earlier line is selected again whatever happened in the loop; the result of this call is
    // not checked.
    qm::showLine(s, before, &error);
    // When every line was Skipped the run fails: with --turno Noite and no line having a shift
    // Noite, each line is Skipped, any stays false, and the command reports that nothing is
    // planned.
    if (ok && !any) {
        c.err << "Nenhuma linha tem turnos e maquinas para isso: nada planejado" << Qt::endl;
        return false;
    }
    return ok;
}

// Prints a table as the command asked: text, or the JSON array; --csv writes it too.
bool showTable(Context &c, const oee::Table &table)
{
    // The table is printed first; the return value then depends only on writing the --csv file,
    // written with a BOM, when that option is given.
    if (c.json())
        printJson(c, oee::tableJson(table));
    else
        c.out << oee::tableText(table);
    const QString csv = c.value(QStringLiteral("csv"));
    return csv.isEmpty() || writeCsvTo(c, csv, oee::tableCsv(table, CsvBom::With));
}

bool oeeFigures(Context &c)
{
    const auto a = figureArgs(c);
    if (!a)
        return false;
    std::vector<oee::Row> rows;
    if (!collectLines(c, *a, rows, oeeRowsOfLine))
        return false;
    // --por is read without regard to case; any value other than dia or periodo, and an absent
    // option, groups by shift.
    const QString by = c.value(QStringLiteral("por")).toLower();
    oee::Grouping g;
    g.period = by == QLatin1String("dia")       ? oee::Period::Day
               : by == QLatin1String("periodo") ? oee::Period::Range
                                                : oee::Period::Shift;
    // --total-linha turns off the per-machine split, leaving one total per period.
    g.perMachine = !c.isSet(QStringLiteral("total-linha"));
    return showTable(c, oee::oeeTable(rows, g));
}

bool paradasList(Context &c)
{
    const auto a = figureArgs(c);
    if (!a)
        return false;
    std::vector<oee::Stop> stops;
    if (!collectLines(c, *a, stops, stopsOfLine))
        return false;
    return showTable(c, oee::stopsTable(stops));
}

bool paradasPareto(Context &c)
{
    const auto a = figureArgs(c);
    if (!a)
        return false;
    std::vector<oee::Stop> stops;
    if (!collectLines(c, *a, stops, stopsOfLine))
        return false;
    return showTable(c, oee::paretoTable(oee::pareto(stops)));
}

bool paradasMotivo(Context &c)
{
    if (!useLineOption(c))
        return false;
    const auto address = lineMachine(c, c.args[0]);
    if (!address)
        return false;
    Database *db = oeeDatabase(c);
    if (!db)
        return false;
    OeeTables t(*db);
    const auto reasons = t.reasonList();
    if (!reasons)
        return tableFailure(c, QStringLiteral("Falha ao ler os motivos de parada"), t);
    // Every argument after the start time is joined with single spaces, so an unquoted reason such
    // as Falta de material arrives as one reason.
    const QString typed = c.args.mid(2).join(QLatin1Char(' ')).trimmed();
    QString reason;
    // The match ignores case, but the reason stored is spelled as in the plant's list; motivosSet
    // refuses names that differ only in case, so at most one entry can match.
    for (const QString &r : *reasons)
        if (r.compare(typed, Qt::CaseInsensitive) == 0)
            reason = r;
    if (reason.isEmpty()) {
        c.err << "Motivo " << typed << " nao esta na lista da fabrica: " << reasons->join(QStringLiteral(", "))
              << Qt::endl;
        return false;
    }
    const auto minimum = t.minStopSecs();
    if (!minimum)
        return tableFailure(c, QStringLiteral("Falha ao ler a parada minima"), t);
    // The start is read in kMomentForm and taken as UTC with the same date and time fields, so it
    // can be compared with the stop starts that computeStops gives.
    const QDateTime start = QDateTime::fromString(c.args[1], kMomentForm);
    const QDateTime at(start.date(), start.time(), Qt::UTC);
    // One day, the day of the start, for this machine only and with no shift filter.
    FigureArgs a{at.date(), at.date(), {*address}, QString()};
    QString error;
    // The stops are computed again with the current minimum, so a reason can only be given to a
    // stop that paradas list would show.
    const auto stops =
        oee::computeStops(*db, requestOf(c, a, {{*address, c.station.machines.name(*address)}}), *minimum, &error);
    if (!stops) {
        c.err << "Falha ao calcular as paradas da linha " << lineLabel(c.station) << ": " << error << Qt::endl;
        return false;
    }
    // The start must match to the second; a time inside a stop, but not at its start, is not
    // found.
    const auto stop = std::find_if(stops->begin(), stops->end(), [&](const oee::Stop &s) { return s.start == at; });
    if (stop == stops->end()) {
        c.err << "Nenhuma parada de " << machineLabel(c.station, *address) << " comeca em " << c.args[1]
              << " (paradas de " << *minimum << " s ou mais: qm7305-cli paradas list)" << Qt::endl;
        return false;
    }
    // The record is keyed by machine, start and end, and carries the user and the UTC time of
    // entry.
    if (!t.setStopReason({*address, stop->start, stop->end, reason, userName(), QDateTime::currentDateTimeUtc()}))
        return tableFailure(c, QStringLiteral("Falha ao gravar o motivo"), t);
    c.err << "Parada de " << machineLabel(c.station, *address) << " em " << c.args[1] << " ("
          << FormatHoursMinutes(stop->start.secsTo(stop->end)) << "): " << reason << Qt::endl;
    return true;
}

const QList<QCommandLineOption> kFigureOptions{valueOption(QStringLiteral("from"), QStringLiteral("DATA")),
                                               valueOption(QStringLiteral("to"), QStringLiteral("DATA")),
                                               valueOption(QStringLiteral("units"), QStringLiteral("ENDERECOS")),
                                               valueOption(QStringLiteral("turno"), QStringLiteral("NOME")),
                                               valueOption(QStringLiteral("csv"), QStringLiteral("ARQUIVO")),
                                               lineOption()};

const CommandRegistration oeeCommand(
    QStringLiteral("oee"),
    QStringLiteral("oee --from DD/MM/AAAA --to DD/MM/AAAA [--units 1,2] [--turno NOME] [--por turno|dia|periodo] "
                   "[--total-linha] [--line LINHA | --all-lines] [--csv ARQUIVO] [--format json]  "
                   "disponibilidade, desempenho, qualidade e OEE por turno"),
    oeeFigures,
    kFigureOptions
        + QList<QCommandLineOption>{allLinesOption(),
                                    valueOption(QStringLiteral("por"), QStringLiteral("turno|dia|periodo")),
                                    QCommandLineOption(QStringLiteral("total-linha"))},
    Prints::Data);
const CommandRegistration paradasListCommand(
    QStringLiteral("paradas list"),
    QStringLiteral("paradas list --from DD/MM/AAAA --to DD/MM/AAAA [--units 1,2] [--turno NOME] [--line LINHA] "
                   "[--csv ARQUIVO] [--format json]  as paradas a partir da parada minima, com o motivo informado"),
    paradasList, kFigureOptions, Prints::Data);
const CommandRegistration paradasParetoCommand(
    QStringLiteral("paradas pareto"),
    QStringLiteral("paradas pareto --from DD/MM/AAAA --to DD/MM/AAAA [--units 1,2] [--turno NOME] "
                   "[--line LINHA | --all-lines] [--csv ARQUIVO] [--format json]  tempo parado por motivo, o maior "
                   "primeiro"),
    paradasPareto, kFigureOptions + QList<QCommandLineOption>{allLinesOption()}, Prints::Data);
const CommandRegistration
    paradasMotivoCommand(QStringLiteral("paradas motivo"),
                         QStringLiteral("paradas motivo ENDERECO INICIO MOTIVO...") + kLineWord
                             + QStringLiteral("  informa o motivo da parada que comeca em INICIO"),
                         paradasMotivo, {lineOption()});

// ---- refugos -----------------------------------------------------------------

bool refugos(Context &c, bool clear)
{
    if (!useLineOption(c))
        return false;
    const auto address = lineMachine(c, c.args[0]);
    if (!address)
        return false;
    Database *db = oeeDatabase(c);
    if (!db)
        return false;
    OeeTables t(*db);
    // Date in kDayForm and shift name trimmed, both taken from the positional arguments.
    const QDate day = QDate::fromString(c.args[1], kDayForm);
    const QString shift = c.args[2].trimmed();
    std::optional<qint64> count;
    // Clearing skips the calendar checks and leaves count empty, which setRejects receives in
    // place of a number.
    if (!clear) {
        // Rejects of a shift that does not run that day would never be counted.
        const auto calendar = readCalendar(c, t);
        if (!calendar || !knowsShift(c, *calendar, shift))
            return false;
        // The windows of that single day are built from the calendar; the shift must have one of
        // them, or the rejects could never be counted against a shift that ran.
        const auto windows = oee::shiftWindows(*calendar, day, day);
        if (std::none_of(windows.begin(), windows.end(), [&](const oee::ShiftWindow &w) { return w.shift == shift; })) {
            c.err << "Turno " << shift << " nao trabalha em " << c.args[1] << " na linha " << lineLabel(c.station)
                  << Qt::endl;
            return false;
        }
        // toLongLong gives 0 for text that is not a number.
        count = c.args[3].toLongLong();
    }
    if (!t.setRejects(*address, day, shift, count, userName(), QDateTime::currentDateTimeUtc()))
        return tableFailure(c, QStringLiteral("Falha ao gravar os refugos"), t);
    c.err << "Refugos de " << machineLabel(c.station, *address) << " em " << c.args[1] << ", turno " << shift << ": "
          << (count ? QString::number(*count) : QStringLiteral("apagados")) << Qt::endl;
    return true;
}

const CommandRegistration refugosSetCommand(QStringLiteral("refugos set"),
                                            QStringLiteral("refugos set ENDERECO DD/MM/AAAA TURNO N") + kLineWord
                                                + QStringLiteral("  pecas refugadas da maquina no turno do dia"),
                                            [](Context &c) { return refugos(c, false); }, {lineOption()});
const CommandRegistration refugosClearCommand(QStringLiteral("refugos clear"),
                                              QStringLiteral("refugos clear ENDERECO DD/MM/AAAA TURNO") + kLineWord
                                                  + QStringLiteral("  apaga os refugos informados (qualidade volta a "
                                                                   "nao informada)"),
                                              [](Context &c) { return refugos(c, true); }, {lineOption()});

// ---- motivos -----------------------------------------------------------------

bool motivosShow(Context &c)
{
    Database *db = oeeDatabase(c);
    if (!db)
        return false;
    OeeTables t(*db);
    const auto reasons = t.reasonList();
    // The minimum is read only when the reasons were read; either failure gives the same message.
    const auto minimum = reasons ? t.minStopSecs() : std::nullopt;
    if (!minimum)
        return tableFailure(c, QStringLiteral("Falha ao ler os motivos de parada"), t);
    if (c.json()) {
        printJson(c, QJsonObject{{QStringLiteral("motivos"), QJsonArray::fromStringList(*reasons)},
                                 {QStringLiteral("parada_minima_s"), *minimum}});
        return true;
    }
    for (const QString &r : *reasons)
        c.out << r << Qt::endl;
    // The minimum goes to c.err, so c.out holds only the reasons, one a line.
    c.err << "Parada minima: " << *minimum << " s" << Qt::endl;
    return true;
}

bool motivosSet(Context &c)
{
    QStringList reasons;
    // Each argument is one reason, so a reason of several words must be quoted; the list given
    // replaces the stored list whole.
    for (const QString &word : std::as_const(c.args)) {
        const QString r = word.trimmed();
        // Kept one a line; "Sem motivo" is what a stop without one shows.
        if (r.isEmpty() || r.contains(QLatin1Char('\n')) || r.contains(QLatin1Char('\r'))
            || r.compare(oee::kNoReason, Qt::CaseInsensitive) == 0)
            return usageError(c, QStringLiteral("Motivo invalido: ") + word);
        // Duplicates are found without regard to case, because paradas motivo matches reasons that
        // way and two such entries would match the same typed text.
        for (const QString &before : std::as_const(reasons))
            if (before.compare(r, Qt::CaseInsensitive) == 0)
                return usageError(c, QStringLiteral("Motivo repetido: ") + r);
        reasons << r;
    }
    Database *db = oeeDatabase(c);
    if (!db)
        return false;
    OeeTables t(*db);
    if (!t.saveReasonList(reasons))
        return tableFailure(c, QStringLiteral("Falha ao gravar os motivos de parada"), t);
    c.err << "Motivos de parada: " << reasons.join(QStringLiteral(", ")) << Qt::endl;
    return true;
}

bool motivosMinimo(Context &c)
{
    Database *db = oeeDatabase(c);
    if (!db)
        return false;
    OeeTables t(*db);
    // toInt gives 0 for text that is not a number.
    const int secs = c.args[0].toInt();
    if (!t.saveMinStopSecs(secs))
        return tableFailure(c, QStringLiteral("Falha ao gravar a parada minima"), t);
    c.err << "Parada minima: " << secs << " s" << Qt::endl;
    return true;
}

const CommandRegistration motivosShowCommand(
    QStringLiteral("motivos show"),
    QStringLiteral("motivos show [--format json]  os motivos de parada da fabrica (e a parada minima)"), motivosShow,
    {}, Prints::Data);
const CommandRegistration motivosSetCommand(
    QStringLiteral("motivos set"),
    QStringLiteral(
        "motivos set MOTIVO...  troca a lista de motivos de parada da fabrica (um por palavra, entre aspas)"),
    motivosSet);
const CommandRegistration
    motivosMinimoCommand(QStringLiteral("motivos minimo"),
                         QStringLiteral("motivos minimo SEGUNDOS  a parada mais curta que recebe motivo"),
                         motivosMinimo);

} // namespace
} // namespace qm::cli
