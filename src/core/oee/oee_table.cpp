/*
 * Turns OEE rows, pareto rows and stops into Table objects of display texts, each row carrying its
 * Figures for charts, and renders any Table as CSV, JSON or aligned text. oeeTable groups rows by
 * a key built from the Grouping, adds their Figures, and formats the ratios only after summing, so
 * grouped percentages come from summed times rather than averaged ratios. cycleText and parseCycle
 * convert an ideal cycle between seconds and its comma-decimal text.
 */
#include "core/oee/oee_table.h"

#include "core/analytics/results.h"
#include "core/common/csv.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <map>
#include <set>
#include <tuple>

namespace qm::oee {

namespace {

QString dayText(const QDate &d)
{
    return d.toString(QStringLiteral("dd/MM/yyyy"));
}

QString momentText(const QDateTime &t)
{
    return t.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

// Rounded to whole pieces: 12.5 shows as 13.
QString piecesText(double pieces)
{
    return QString::number(qRound64(pieces));
}

} // namespace

// The notes are joined with "; ", giving an empty text when none apply; the counter note is left
// out for coarse figures.
QString figureNotes(const Figures &f)
{
    QStringList notes;
    if (f.coarse)
        notes << QStringLiteral("pecas estimadas pelas coletas (sem leituras ao vivo)");
    if (!f.quality())
        notes << QStringLiteral("qualidade ") + kQualityNotEntered + QStringLiteral(": OEE sem ela");
    if (f.machinesWithoutIdeal > 0)
        notes << (f.machinesWithoutIdeal == 1
                      ? QStringLiteral("sem ciclo ideal")
                      : QStringLiteral("%1 maquinas sem ciclo ideal").arg(f.machinesWithoutIdeal));
    if (f.noData > 0)
        notes << QStringLiteral("sem dados ") + FormatHoursMinutes(f.noData) + QStringLiteral(" fora do planejado");
    if (!f.coarse && f.piecesNoData > 0)
        notes << QStringLiteral("contador sem dados ") + FormatHoursMinutes(f.piecesNoData);
    return notes.join(QStringLiteral("; "));
}

Table oeeTable(const std::vector<Row> &rows, const Grouping &g)
{
    Table t;
    t.header << QStringLiteral("Linha");
    if (g.perMachine)
        t.header << QStringLiteral("Endereco") << QStringLiteral("Maquina");
    if (g.period != Period::Range)
        t.header << QStringLiteral("Data");
    if (g.period == Period::Shift)
        t.header << QStringLiteral("Turno");
    t.header << QStringLiteral("Planejado h:m") << QStringLiteral("Trabalhado h:m") << QStringLiteral("Parado h:m")
             << QStringLiteral("Desligado h:m") << QStringLiteral("Sem dados h:m") << QStringLiteral("Pecas")
             << QStringLiteral("Refugos") << QStringLiteral("Disponibilidade") << QStringLiteral("Desempenho")
             << QStringLiteral("Qualidade") << QStringLiteral("OEE") << QStringLiteral("Observacoes");

    // Groups in first-seen order of line and machine, then day and shift start.
    std::map<QString, int> lineOrder;
    std::map<std::pair<QString, int>, int> machineOrder;
    // emplace keeps the first index given, so order follows first appearance: lines A, B, A get
    // A=0 and B=1.
    for (const Row &r : rows) {
        lineOrder.emplace(r.line, int(lineOrder.size()));
        machineOrder.emplace(std::make_pair(r.line, r.address), int(machineOrder.size()));
    }
    using Key = std::tuple<int, int, QDate, QDateTime, QString>;
    // Map keys sort groups by line order, machine order (0 for line totals), day (null for Range),
    // shift start and shift name.
    struct Group {
        const Row *first = nullptr;
        Figures figures;
        // A machine without an ideal cycle is one machine however many of
        // its shifts the row sums.
        std::set<std::pair<QString, int>> withoutIdeal;
    };
    std::map<Key, Group> groups;
    for (const Row &r : rows) {
        const int lo = lineOrder[r.line];
        const int mo = g.perMachine ? machineOrder[{r.line, r.address}] : 0;
        const QDate day = g.period == Period::Range ? QDate() : r.day;
        // The shift's start combines the row's day with its start time, so shifts sort by clock
        // time within a day.
        const QDateTime start = g.period == Period::Shift ? QDateTime(r.day, r.start.time(), Qt::UTC) : QDateTime();
        const QString shift = g.period == Period::Shift ? r.shift : QString();
        Group &slot = groups[Key{lo, mo, day, start, shift}];
        // The group's first row supplies its label cells; it is a pointer into `rows`, which must
        // stay unchanged until the output loop ends.
        if (!slot.first)
            slot.first = &r;
        slot.figures.add(r.figures);
        if (r.figures.machinesWithoutIdeal > 0)
            slot.withoutIdeal.insert({r.line, r.address});
    }
    for (auto &[key, group] : groups) {
        const Row &r = *group.first;
        Figures &f = group.figures;
        // Distinct machines replace the summed count: one machine missing its cycle over three
        // shifts counts once.
        f.machinesWithoutIdeal = int(group.withoutIdeal.size());
        QStringList cells{r.line};
        if (g.perMachine)
            cells << QString::number(r.address) << r.machine;
        if (g.period != Period::Range)
            cells << dayText(r.day);
        if (g.period == Period::Shift)
            cells << r.shift;
        cells << FormatHoursMinutes(f.planned()) << FormatHoursMinutes(f.worked) << FormatHoursMinutes(f.stopped)
              << FormatHoursMinutes(f.off) << FormatHoursMinutes(f.noData) << piecesText(f.pieces)
              << (f.rejectsEntered ? QString::number(f.rejects) : kQualityNotEntered) << percentText(f.availability())
              << percentText(f.performance()) << (f.quality() ? percentText(f.quality()) : kQualityNotEntered)
              << percentText(f.oee()) << figureNotes(f);
        t.rows.push_back(cells);
        t.figures.push_back(f);
    }
    return t;
}

Table paretoTable(const std::vector<ParetoRow> &rows)
{
    Table t;
    t.header = {QStringLiteral("Motivo"), QStringLiteral("Paradas"), QStringLiteral("Tempo parado h:m"),
                QStringLiteral("Parcela"), QStringLiteral("Acumulado")};
    qint64 total = 0;
    for (const ParetoRow &p : rows)
        total += p.seconds;
    // The running sum gives the cumulative share: 600, 300 and 100 s give shares 60,0%, 30,0%,
    // 10,0% and cumulative 60,0%, 90,0%, 100,0%. A zero total shows "-".
    qint64 running = 0;
    for (const ParetoRow &p : rows) {
        running += p.seconds;
        t.rows.push_back({p.reason, QString::number(p.stops), FormatHoursMinutes(p.seconds),
                          percentText(total ? std::optional<double>(double(p.seconds) / double(total)) : std::nullopt),
                          percentText(total ? std::optional<double>(double(running) / double(total)) : std::nullopt)});
        Figures f;
        // Only stopped seconds are set, for charting.
        f.stopped = p.seconds;
        t.figures.push_back(f);
    }
    return t;
}

Table stopsTable(const std::vector<Stop> &stops)
{
    Table t;
    t.header = {QStringLiteral("Linha"),       QStringLiteral("Endereco"), QStringLiteral("Maquina"),
                QStringLiteral("Inicio"),      QStringLiteral("Fim"),      QStringLiteral("Duracao h:m"),
                QStringLiteral("Turno"),       QStringLiteral("Motivo"),   QStringLiteral("Informado por"),
                QStringLiteral("Informado em")};
    for (const Stop &s : stops) {
        // Duration is the whole stop, start to end, while the figures carry only the seconds
        // counted within planned time.
        t.rows.push_back(
            {s.line, QString::number(s.address), s.machine, momentText(s.start), momentText(s.end),
             FormatHoursMinutes(s.start.secsTo(s.end)), s.shift, s.reason, s.user,
             s.whenUtc.isValid() ? s.whenUtc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")) : QString()});
        Figures f;
        f.stopped = s.counted;
        t.figures.push_back(f);
    }
    return t;
}

QByteArray tableCsv(const Table &t, CsvBom bom)
{
    return csvDocument(t.header, t.rows, bom);
}

QJsonArray tableJson(const Table &t)
{
    QJsonArray out;
    for (const QStringList &r : t.rows) {
        QJsonObject o;
        // Header names become keys, and cells past the header are left out.
        for (int i = 0; i < t.header.size() && i < r.size(); ++i)
            o.insert(t.header[i], r[i]);
        out.append(o);
    }
    return out;
}

QString tableText(const Table &t)
{
    // Column widths are the longest cell per header column, header included.
    std::vector<int> widths(size_t(t.header.size()), 0);
    auto measure = [&](const QStringList &cells) {
        for (int i = 0; i < cells.size() && i < int(widths.size()); ++i)
            widths[size_t(i)] = std::max(widths[size_t(i)], int(cells[i].size()));
    };
    measure(t.header);
    for (const QStringList &r : t.rows)
        measure(r);
    auto line = [&](const QStringList &cells) {
        QString out;
        for (int i = 0; i < cells.size(); ++i) {
            const bool last = i + 1 == cells.size();
            // The last cell is not padded, and the others are separated by two spaces.
            out += last ? cells[i] : cells[i].leftJustified(widths[size_t(i)]) + QStringLiteral("  ");
        }
        // Only the end is trimmed: an empty first cell (the unnamed line) keeps its column.
        while (out.endsWith(QLatin1Char(' ')))
            out.chop(1);
        return out + QLatin1Char('\n');
    };
    QString out = line(t.header);
    for (const QStringList &r : t.rows)
        out += line(r);
    return out;
}

QString cycleText(double seconds)
{
    // Three decimals with trailing zeros and a bare point removed: 12.500 gives "12,5" and 3.000
    // gives "3".
    QString s = QString::number(seconds, 'f', 3);
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    return s.replace(QLatin1Char('.'), QLatin1Char(','));
}

std::optional<double> parseCycle(const QString &text)
{
    // Up to six digits, optionally followed by a point or comma and up to three decimals; no sign
    // is allowed, and zero is rejected below. "1,25" parses as 1.25.
    static const QRegularExpression form(QStringLiteral("^[0-9]{1,6}([.,][0-9]{1,3})?$"));
    const QString t = text.trimmed();
    if (!form.match(t).hasMatch())
        return std::nullopt;
    const double v = QString(t).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
    if (v <= 0)
        return std::nullopt;
    return v;
}

} // namespace qm::oee
