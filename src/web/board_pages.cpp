/*
 * Builds the plant board's web output: HTML pages for the plant, a line, a machine and a line's
 * OEE, JSON and CSV of the plant snapshot, and a plain message page. It also runs the station
 * reads those pages need, and the stop-reason write. Pages are assembled as pageHead, an optional
 * nav, openMain, sections, then closePage. Text placed in markup passes through htmlText, and
 * query values are percent-encoded. Each function that reads a particular line saves the station's
 * shown line, switches with showLine, reads, and then switches back, so the station is left on the
 * line it was showing.
 */
#include "web/board_pages.h"

#include "core/analytics/plant_results.h"
#include "core/analytics/result_csv.h"
#include "core/analytics/result_json.h"
#include "core/analytics/timeline.h"
#include "core/maintenance/due_list.h"
#include "core/maintenance/maintenance_plans.h"
#include "core/oee/oee_table.h"
#include "core/store/oee_rows.h"
#include "core/settings/line_choice.h"
#include "core/settings/line_name.h"
#include "core/station.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>
#include <algorithm>

namespace qm::web {

namespace {

// Used for displayed dates, for the dates given to station queries and to result export links, and
// as parseFormDate's second format.
const QString kDayFirst = QStringLiteral("dd/MM/yyyy");

QString lineTitle(const QString &line)
{
    // Only the displayed title is replaced; links and queries still carry the empty name.
    return line.isEmpty() ? kUnnamedLine : line;
}

QString queryValue(const QString &v)
{
    // Encodes everything except unreserved characters, so a space, "&" or "=" in a line name
    // cannot split the query; a space becomes "%20".
    return QString::fromLatin1(QUrl::toPercentEncoding(v));
}

QString lineLink(const QString &line)
{
    return QStringLiteral("/linha?nome=") + queryValue(line);
}

QString oeeLink(const QString &line)
{
    return QStringLiteral("/oee?linha=") + queryValue(line);
}

// A cell of a table of one row, by its column's name; "-" when there is no row.
QString oneRowCell(const oee::Table &t, const QString &column)
{
    // indexOf gives -1 for an absent column, so a missing column and an empty table both give "-".
    // Only the first row is read.
    const qsizetype i = t.header.indexOf(column);
    if (t.rows.empty() || i < 0)
        return QStringLiteral("-");
    return t.rows.front().value(i);
}

QJsonValue oneRowJson(const oee::Table &t)
{
    // An empty table gives a JSON null; otherwise only the first row's object is returned.
    const QJsonArray rows = oee::tableJson(t);
    return rows.isEmpty() ? QJsonValue() : rows.first();
}

QString machineLink(const QString &line, int address)
{
    return QStringLiteral("/maquina?linha=") + queryValue(line) + QStringLiteral("&endereco=")
           + QString::number(address);
}

// The CSS class of a live state; the colours are the timeline's.
QString stateClass(const QString &state)
{
    // Matches the same words stateWord produces, so a tile's liveState must carry exactly one of
    // them; "Sem resposta" is matched literally, and anything else, including empty text, gets the
    // no-data class.
    if (state == stateWord(MachineState::Working))
        return QStringLiteral("st-trabalhando");
    if (state == stateWord(MachineState::Stopped))
        return QStringLiteral("st-parado");
    if (state == stateWord(MachineState::SwitchedOff))
        return QStringLiteral("st-desligado");
    if (state == QLatin1String("Sem resposta"))
        return QStringLiteral("st-sem-resposta");
    return QStringLiteral("st-sem-dados");
}

QString sinceText(const QDateTime &since, const QDate &today)
{
    // An invalid time gives no text. A time on the board's day shows only the clock time, for
    // example "desde 14:05:09". Any other day also shows the date.
    if (!since.isValid())
        return QString();
    if (since.date() == today)
        return QStringLiteral("desde ") + since.toString(QStringLiteral("HH:mm:ss"));
    return QStringLiteral("desde ") + since.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

QString pageHead(const QString &title, bool tv)
{
    // %1 appears twice and fills both the title and the h1 with the same escaped text; tv only
    // adds the body class "tv".
    QString h = QStringLiteral("<!DOCTYPE html>\n<html lang=\"pt-BR\"><head><meta charset=\"utf-8\">"
                               "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                               "<title>%1</title><link rel=\"stylesheet\" href=\"/static/quadro.css\">"
                               "<script src=\"/static/quadro.js\" defer></script></head>\n<body class=\"%2\">"
                               "<header><a class=\"inicio\" href=\"/\">QM-7305</a><h1>%1</h1>"
                               "<span class=\"aviso\" id=\"aviso\"></span></header>\n")
                    .arg(htmlText(title), tv ? QStringLiteral("tv") : QString());
    return h;
}

QString openMain(const PlantSnapshot &snap)
{
    // The snapshot version goes into data-versao. When the snapshot carries a database error, a
    // notice says the data shown dates from builtAt.
    QString m = QStringLiteral("<main id=\"conteudo\" data-versao=\"%1\">").arg(snap.version);
    if (!snap.error.isEmpty())
        m += QStringLiteral("<p class=\"erro\">Banco de dados indisponivel: %1. Os dados abaixo sao de %2.</p>")
                 .arg(htmlText(snap.error), htmlText(snap.builtAt.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"))));
    return m;
}

QString closePage(const PlantSnapshot &snap)
{
    // Closes the main element that openMain opens, so a page must call both.
    return QStringLiteral("<p class=\"rodape\">Atualizado em %1</p></main>\n</body></html>\n")
        .arg(snap.builtAt.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")));
}

// The lane of a timeline as SVG: one rectangle a span, in the desktop's colours.
QString laneSvg(const UnitTimeline &lane, const QDate &from, const QDate &to)
{
    // The lane covers midnight of `from` to midnight after `to` in UTC, and the viewBox is 1000
    // wide, so x and width are thousandths of that range.
    const QDateTime start(from, QTime(0, 0), Qt::UTC);
    const QDateTime end(to.addDays(1), QTime(0, 0), Qt::UTC);
    // For one day the range is 86400; a span starting at 06:00 and lasting two hours gets x =
    // 1000*21600/86400 = 250 and width 83.333.
    const double range = double(start.secsTo(end));
    QString svg = QStringLiteral("<svg class=\"faixa\" viewBox=\"0 0 1000 20\" preserveAspectRatio=\"none\" "
                                 "role=\"img\" aria-label=\"Linha do tempo de %1\">")
                      .arg(htmlText(lane.name));
    for (const StateSpan &sp : lane.spans) {
        // Spans without a state draw nothing, and when `to` lies before `from` the range is not
        // positive and the whole lane stays empty, with no division by zero.
        if (sp.state == MachineState::None || range <= 0)
            continue;
        const double x = 1000.0 * double(start.secsTo(sp.start)) / range;
        const double w = 1000.0 * double(sp.seconds()) / range;
        const QString tip =
            QStringLiteral("%1 %2 a %3 (%4)")
                .arg(stateWord(sp.state), sp.start.toString(QStringLiteral("dd/MM HH:mm:ss")),
                     sp.end.toString(QStringLiteral("dd/MM HH:mm:ss")), FormatHoursMinutes(sp.seconds()));
        svg +=
            QStringLiteral("<rect x=\"%1\" y=\"0\" width=\"%2\" height=\"20\" fill=\"%3\"%4><title>%5</title></rect>")
                .arg(QString::number(x, 'f', 3), QString::number(w, 'f', 3), stateColor(sp.state),
                     sp.state == MachineState::NoData ? QStringLiteral(" class=\"semdados\"") : QString(),
                     htmlText(tip));
    }
    svg += QStringLiteral("</svg>");
    return svg;
}

QString timeAxis(const QDate &from, const QDate &to)
{
    QString a = QStringLiteral("<div class=\"eixo\">");
    // For a single day this gives five labels, 0h to 24h every six hours; otherwise only the ends,
    // the last being the day after `to`, to match laneSvg's end.
    if (from == to) {
        for (int h = 0; h <= 24; h += 6)
            a += QStringLiteral("<span>%1h</span>").arg(h);
    } else {
        a += QStringLiteral("<span>%1</span><span>%2</span>")
                 .arg(from.toString(kDayFirst), to.addDays(1).toString(kDayFirst));
    }
    return a + QStringLiteral("</div>");
}

QString laneLegend(const UnitTimeline &lane)
{
    QString l = QStringLiteral("<ul class=\"legenda\">");
    for (const LegendItem &item : timelineLegend(lane)) {
        l += QStringLiteral("<li>");
        // Legend items with no state get text only, without a colour swatch.
        if (item.state != MachineState::None)
            l += QStringLiteral("<svg class=\"amostra\" viewBox=\"0 0 10 10\"><rect width=\"10\" height=\"10\" "
                                "fill=\"%1\"/></svg>")
                     .arg(stateColor(item.state));
        l += htmlText(item.text) + QStringLiteral("</li>");
    }
    return l + QStringLiteral("</ul>");
}

QString comparisonTable(const std::vector<UnitFigures> &rows, const std::optional<UnitFigures> &total,
                        const QString &line)
{
    QString t = QStringLiteral("<div class=\"rolar\"><table class=\"comparacao\"><thead><tr>");
    for (const QString &h : comparisonHeader())
        t += QStringLiteral("<th>") + htmlText(h) + QStringLiteral("</th>");
    t += QStringLiteral("</tr></thead><tbody>");
    // Builds one table row; total rows get the "total" class and no link.
    auto row = [&](const UnitFigures &u, bool isTotal) {
        const QStringList cells = comparisonRow(u, QLatin1Char(','));
        t += isTotal ? QStringLiteral("<tr class=\"total\">") : QStringLiteral("<tr>");
        for (int i = 0; i < cells.size(); ++i) {
            // The second cell of each unit row links to that machine's page, taking the address
            // from u.unit; non-numeric text gives address 0 through toInt.
            if (i == 1 && !isTotal)
                t += QStringLiteral("<td><a href=\"%1\">%2</a></td>")
                         .arg(htmlText(machineLink(line, u.unit.toInt())), htmlText(cells[i]));
            else
                t += QStringLiteral("<td>") + htmlText(cells[i]) + QStringLiteral("</td>");
        }
        t += QStringLiteral("</tr>");
    };
    for (const UnitFigures &u : rows)
        row(u, false);
    if (total)
        row(*total, true);
    return t + QStringLiteral("</tbody></table></div>");
}

QString rangeForm(const QString &action, const QList<std::pair<QString, QString>> &hidden, const RangeRequest &r)
{
    // The hidden fields carry the page's own parameters, such as line and address, so submitting
    // new dates stays on the same page.
    QString f = QStringLiteral("<form class=\"faixa-datas\" method=\"get\" action=\"%1\">").arg(htmlText(action));
    for (const auto &[name, value] : hidden)
        f += QStringLiteral("<input type=\"hidden\" name=\"%1\" value=\"%2\">").arg(htmlText(name), htmlText(value));
    f += QStringLiteral("<label>De <input type=\"date\" name=\"de\" value=\"%1\" required></label>"
                        "<label>Ate <input type=\"date\" name=\"ate\" value=\"%2\" required></label>"
                        "<button type=\"submit\">Mostrar</button></form>")
             .arg(r.from.toString(Qt::ISODate), r.to.toString(Qt::ISODate));
    return f;
}

QJsonObject tileJson(const MachineTile &t)
{
    // Missing values are written as JSON null rather than left out. The fault reason is null
    // whenever there is no fault state, even if reason text is present.
    QJsonObject o;
    o.insert(QStringLiteral("Endereco"), t.address);
    o.insert(QStringLiteral("Maquina"), t.name);
    o.insert(QStringLiteral("Estado agora"), t.liveState);
    o.insert(QStringLiteral("Desde"),
             t.since.isValid() ? QJsonValue(t.since.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))) : QJsonValue());
    o.insert(QStringLiteral("Pecas agora"), t.livePieces ? QJsonValue(*t.livePieces) : QJsonValue());
    o.insert(QStringLiteral("Falha"), t.faultState.isEmpty() ? QJsonValue() : QJsonValue(t.faultState));
    o.insert(QStringLiteral("Motivo da falha"), t.faultState.isEmpty() ? QJsonValue() : QJsonValue(t.faultReason));
    o.insert(QStringLiteral("Manutencoes vencidas"), t.dueItems);
    o.insert(QStringLiteral("Manutencao atrasada"), t.overdue);
    o.insert(QStringLiteral("Hoje"), comparisonJson(t.today));
    o.insert(QStringLiteral("OEE hoje"), oneRowJson(t.oeeToday));
    o.insert(QStringLiteral("OEE turno"), oneRowJson(t.oeeShift));
    return o;
}

} // namespace

QString htmlText(const QString &text)
{
    // toHtmlEscaped covers &, <, > and double quotes; the single quote is replaced too, so the
    // text can sit inside attributes quoted either way.
    QString e = text.toHtmlEscaped();
    e.replace(QLatin1Char('\''), QStringLiteral("&#39;"));
    return e;
}

std::optional<QDate> parseFormDate(const QString &text)
{
    // Date inputs send yyyy-MM-dd; day-first dd/MM/yyyy is tried only when that fails. Text
    // matching neither gives nothing.
    QDate d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        d = QDate::fromString(text, kDayFirst);
    if (!d.isValid())
        return std::nullopt;
    return d;
}

namespace {

// Runs `visit` with the query of each unit of the request, on its line, as the
// command line's --line LINE --units ... selects them; false with `error`.
bool forEachRangeUnit(Station &s, const RangeRequest &r, QString *error, const std::function<void(RangeQuery)> &visit)
{
    // Saved so the shown line can be restored after the visits. A failed first switch returns
    // before any restore.
    const QString shown = s.line();
    if (!showLine(s, r.line, error))
        return false;
    QStringList units = r.units;
    // With no units given, every address from 1 to count-1 that has a non-empty machine name is
    // used; address 0 is never included.
    if (units.isEmpty()) {
        for (int a = 1; a < s.machines.count(); ++a)
            if (!s.machines.name(a).isEmpty())
                units << QString::number(a);
    }
    bool ok = true;
    for (const QString &unit : units) {
        bool number = false;
        const int a = unit.toInt(&number);
        // The first unit that is not a listed address stops the loop. Units already visited keep
        // their results, so the callers discard everything when this returns false.
        if (!number || a < 1 || a >= s.machines.count()) {
            *error = QStringLiteral("Endereco %1 nao esta na lista de maquinas").arg(unit);
            ok = false;
            break;
        }
        RangeQuery q = stationQuery(s, QString::number(a), r.from.toString(kDayFirst), r.to.toString(kDayFirst));
        q.name = s.machines.name(a);
        q.untilNow = false;
        visit(std::move(q));
    }
    // The shown line is restored whether or not the visits succeeded. A failure to restore is
    // ignored.
    QString ignored;
    showLine(s, shown, &ignored);
    return ok;
}

} // namespace

std::optional<std::vector<UnitFigures>> rangeFigures(Station &s, const RangeRequest &r, QString *error)
{
    std::vector<UnitFigures> rows;
    // Both notice handlers do nothing, so messages raised while computing are dropped.
    const Notices silent{[](const QString &) {}, [](const QString &) {}};
    const bool ok = forEachRangeUnit(s, r, error, [&](RangeQuery q) {
        // The name is copied before q is moved into computeUnitFigures; reading q.name afterwards
        // would find a moved-from string.
        const QString name = q.name;
        rows.push_back(computeUnitFigures(std::move(q), silent, kAllParts | kTimelinePart));
        if (rows.back().timeline)
            rows.back().timeline->name = name;
    });
    if (!ok)
        return std::nullopt;
    return rows;
}

std::optional<std::vector<UnitTimeline>> rangeTimelines(Station &s, const RangeRequest &r, QString *error)
{
    std::vector<UnitTimeline> lanes;
    bool computed = true;
    const bool ok = forEachRangeUnit(s, r, error, [&](RangeQuery q) {
        // visit cannot stop forEachRangeUnit, so after the first failed timeline this flag makes
        // later units do nothing, and the first error message is the one kept.
        if (!computed)
            return;
        QString why;
        auto tl = computeTimeline(q, &why);
        if (!tl) {
            *error = QStringLiteral("Unidade ") + q.unit + QStringLiteral(": ") + why;
            computed = false;
            return;
        }
        tl->name = q.name;
        lanes.push_back(std::move(*tl));
    });
    if (!ok || !computed)
        return std::nullopt;
    return lanes;
}

QByteArray plantJson(const PlantSnapshot &snap)
{
    QJsonArray lines;
    for (const LineBoard &l : snap.lines) {
        QJsonArray machines;
        for (const MachineTile &t : l.machines)
            machines.append(tileJson(t));
        lines.append(QJsonObject{{QStringLiteral("Linha"), l.line},
                                 {QStringLiteral("maquinas"), machines},
                                 {QStringLiteral("Total"), comparisonJson(l.total)}});
    }
    // The version goes in as qint64, and "erro" is null when the snapshot has no error.
    QJsonObject o{{QStringLiteral("versao"), qint64(snap.version)},
                  {QStringLiteral("dia"), snap.day.toString(Qt::ISODate)},
                  {QStringLiteral("atualizado"), snap.builtAt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))},
                  {QStringLiteral("erro"), snap.error.isEmpty() ? QJsonValue() : QJsonValue(snap.error)},
                  {QStringLiteral("linhas"), lines}};
    return jsonDocument(o);
}

QByteArray plantCsv(const PlantSnapshot &snap)
{
    // One CSV row for each machine tile, giving its line and today's figures, written without a
    // BOM.
    std::vector<LineUnitFigures> rows;
    for (const LineBoard &l : snap.lines)
        for (const MachineTile &t : l.machines)
            rows.push_back({l.line, t.today});
    return plantComparisonCsv(rows, CsvBom::Without);
}

QByteArray plantPage(const PlantSnapshot &snap, bool tv)
{
    // The page title carries the snapshot's day.
    QString p = pageHead(QStringLiteral("Fábrica — %1").arg(snap.day.toString(kDayFirst)), tv);
    p += openMain(snap);
    if (snap.lines.empty())
        p += QStringLiteral("<p>Nenhuma linha com maquinas no banco de dados.</p>");
    for (const LineBoard &l : snap.lines) {
        p += QStringLiteral("<section class=\"linha\"><h2><a href=\"%1\">%2</a> <a class=\"oee\" href=\"%3\">OEE</a>"
                            "</h2><div class=\"blocos\">")
                 .arg(htmlText(lineLink(l.line)), htmlText(lineTitle(l.line)), htmlText(oeeLink(l.line)));
        for (const MachineTile &t : l.machines) {
            // Cells 2, 3, 5 and 11 of the comparison row feed the four figures below.
            // QStringList::value gives an empty cell if the row is shorter.
            const QStringList cells = comparisonRow(t.today, QLatin1Char(','));
            p +=
                QStringLiteral("<a class=\"bloco %1\" href=\"%2\" data-endereco=\"%3\">")
                    .arg(stateClass(t.liveState), htmlText(machineLink(l.line, t.address)), QString::number(t.address));
            p += QStringLiteral("<span class=\"nome\">%1</span>").arg(htmlText(t.name));
            p += QStringLiteral("<span class=\"estado\">%1</span><span class=\"desde\">%2</span>")
                     .arg(htmlText(t.liveState), htmlText(sinceText(t.since, snap.day)));
            p += QStringLiteral("<dl><dt>Peças hoje</dt><dd class=\"pecas\">%1</dd>"
                                "<dt>Trabalhado</dt><dd class=\"trabalhado\">%2</dd>"
                                "<dt>Parado</dt><dd class=\"parado\">%3</dd>"
                                "<dt>Trabalhado %</dt><dd class=\"percentual\">%4</dd></dl>")
                     .arg(htmlText(cells.value(2)), htmlText(cells.value(3)), htmlText(cells.value(5)),
                          htmlText(cells.value(11)));
            // The shift name is added after "OEE turno" only when the shift table has a row;
            // otherwise the cell shows "-".
            const QString shiftName = oneRowCell(t.oeeShift, QStringLiteral("Turno"));
            p += QStringLiteral("<dl class=\"oee\"><dt>OEE hoje</dt><dd class=\"oee-hoje\">%1</dd>"
                                "<dt>OEE turno%2</dt><dd class=\"oee-turno\">%3</dd></dl>")
                     .arg(htmlText(oneRowCell(t.oeeToday, QStringLiteral("OEE"))),
                          t.oeeShift.rows.empty() ? QString() : QLatin1Char(' ') + htmlText(shiftName),
                          htmlText(oneRowCell(t.oeeShift, QStringLiteral("OEE"))));
            QString marks;
            // The fault mark's tooltip joins the fault reason and the fault time.
            if (!t.faultState.isEmpty())
                marks += QStringLiteral("<span class=\"marca falha\" title=\"%1\">Falha: %2</span>")
                             .arg(htmlText(t.faultReason + QLatin1Char(' ') + t.faultWhen), htmlText(t.faultState));
            // The maintenance mark appears only when items are due; overdue picks the stronger
            // class and wording.
            if (t.dueItems > 0)
                marks +=
                    QStringLiteral("<span class=\"marca %1\">%2</span>")
                        .arg(t.overdue ? QStringLiteral("atrasada") : QStringLiteral("vencida"),
                             t.overdue ? QStringLiteral("Manutenção atrasada") : QStringLiteral("Manutenção vencida"));
            if (!marks.isEmpty())
                p += QStringLiteral("<span class=\"marcas\">") + marks + QStringLiteral("</span>");
            p += QStringLiteral("</a>");
        }
        p += QStringLiteral("</div></section>");
    }
    p += closePage(snap);
    return p.toUtf8();
}

QByteArray linePage(const PlantSnapshot &snap, const LineBoard &line, const RangeRequest &range,
                    const std::vector<UnitFigures> &figures)
{
    // Today's lanes use the snapshot's day, while the comparison below uses the requested range.
    QString p = pageHead(QStringLiteral("Linha %1").arg(lineTitle(line.line)), false);
    p += QStringLiteral("<nav class=\"faixa\"><a href=\"%1\">OEE por turno</a>").arg(htmlText(oeeLink(line.line)))
         + rangeForm(QStringLiteral("/linha"), {{QStringLiteral("nome"), line.line}}, range) + QStringLiteral("</nav>");
    p += openMain(snap);
    p += QStringLiteral("<section><h2>Hoje, %1</h2><div class=\"linhas-tempo\">").arg(snap.day.toString(kDayFirst));
    for (const MachineTile &t : line.machines) {
        p += QStringLiteral("<div class=\"raia\"><a class=\"rotulo %1\" href=\"%2\">%3 <small>%4</small></a>")
                 .arg(stateClass(t.liveState), htmlText(machineLink(line.line, t.address)), htmlText(t.name),
                      htmlText(t.liveState));
        if (t.today.timeline)
            p += laneSvg(*t.today.timeline, snap.day, snap.day) + laneLegend(*t.today.timeline);
        p += QStringLiteral("</div>");
    }
    p += timeAxis(snap.day, snap.day) + QStringLiteral("</div></section>");
    // Each figure is paired with the line name only so that lineTotal can sum the rows into the
    // total row.
    std::vector<LineUnitFigures> rows;
    for (const UnitFigures &u : figures)
        rows.push_back({line.line, u});
    p += QStringLiteral("<section><h2>Comparação de %1 a %2</h2>")
             .arg(range.from.toString(kDayFirst), range.to.toString(kDayFirst));
    p += comparisonTable(figures, lineTotal(rows, line.line), line.line);
    // The raw "&" separators become "&amp;" through htmlText inside the href. The dates are
    // day-first here, unlike the OEE links.
    const QString query = QStringLiteral("linha=%1&de=%2&ate=%3")
                              .arg(queryValue(line.line), range.from.toString(kDayFirst), range.to.toString(kDayFirst));
    p += QStringLiteral("<p class=\"baixar\"><a href=\"/api/resultados?%1&amp;formato=csv\">CSV</a> "
                        "<a href=\"/api/resultados?%1\">JSON</a></p></section>")
             .arg(htmlText(query));
    p += closePage(snap);
    return p.toUtf8();
}

QByteArray machinePage(Station &s, const PlantSnapshot &snap, const MachineTile &tile, const RangeRequest &range,
                       const UnitFigures &figures)
{
    // The machine page shows the tile's live state and since time, the figures for the requested
    // range, and then the faults and maintenance read below.
    QString p = pageHead(QStringLiteral("%1 — %2").arg(tile.name, lineTitle(tile.line)), false);
    p += QStringLiteral("<nav class=\"faixa\"><a href=\"%1\">Linha %2</a>")
             .arg(htmlText(lineLink(tile.line)), htmlText(lineTitle(tile.line)))
         + rangeForm(
             QStringLiteral("/maquina"),
             {{QStringLiteral("linha"), tile.line}, {QStringLiteral("endereco"), QString::number(tile.address)}}, range)
         + QStringLiteral("</nav>");
    p += openMain(snap);
    p += QStringLiteral("<section class=\"agora %1\"><span class=\"estado\">%2</span> <span class=\"desde\">%3</span>"
                        " <span>Endereço %4</span></section>")
             .arg(stateClass(tile.liveState), htmlText(tile.liveState), htmlText(sinceText(tile.since, snap.day)),
                  QString::number(tile.address));

    p += QStringLiteral("<section><h2>De %1 a %2</h2>")
             .arg(range.from.toString(kDayFirst), range.to.toString(kDayFirst));
    if (figures.timeline)
        p += QStringLiteral("<div class=\"raia\">") + laneSvg(*figures.timeline, range.from, range.to)
             + laneLegend(*figures.timeline) + QStringLiteral("</div>") + timeAxis(range.from, range.to);
    const QStringList header = comparisonHeader();
    const QStringList cells = comparisonRow(figures, QLatin1Char(','));
    p += QStringLiteral("<table class=\"figuras\">");
    // The table starts from the third column of the comparison header.
    for (int i = 2; i < header.size(); ++i)
        p += QStringLiteral("<tr><th>%1</th><td>%2</td></tr>").arg(htmlText(header[i]), htmlText(cells.value(i)));
    p += QStringLiteral("</table>");
    const QString query = QStringLiteral("linha=%1&enderecos=%2&de=%3&ate=%4")
                              .arg(queryValue(tile.line), QString::number(tile.address), range.from.toString(kDayFirst),
                                   range.to.toString(kDayFirst));
    p += QStringLiteral("<p class=\"baixar\">Resultados <a href=\"/api/resultados?%1&amp;formato=csv\">CSV</a> "
                        "<a href=\"/api/resultados?%1\">JSON</a> · Intervalos "
                        "<a href=\"/api/timeline?%1&amp;formato=csv\">CSV</a> <a href=\"/api/timeline?%1\">JSON</a></p>"
                        "</section>")
             .arg(htmlText(query));

    // What the worker reads for this page alone, on the machine's line.
    const QString shown = s.line();
    QString ignored;
    // The faults, the maintenance items and the due list are read with the station switched to the
    // tile's line, and the line is switched back before any rendering. A failed switch is ignored,
    // so the reads then run on whichever line is shown.
    showLine(s, tile.line, &ignored);
    std::vector<FaultRowText> faults;
    FaultRows faultRows(s.db);
    // Asks for the 50 newest fault rows of this address only.
    const bool faultsRead = faultRows.newestOfUnit(tile.address, 50, &faults);
    QVector<MaintenanceItem> items;
    const bool itemsRead = loadItems(s, tile.address, items);
    const DueListRun due = dueListFromTotals(s);
    showLine(s, shown, &ignored);

    p += QStringLiteral("<section><h2>Falhas (as 50 mais recentes)</h2>");
    if (!faultsRead)
        p += QStringLiteral("<p class=\"erro\">Falha ao ler as falhas: %1</p>").arg(htmlText(faultRows.lastError()));
    else if (faults.empty())
        p += QStringLiteral("<p>Nenhuma leitura de falhas.</p>");
    else {
        p += QStringLiteral("<table><thead><tr><th>Data</th><th>Hora</th><th>Estado</th><th>Motivo</th></tr></thead>"
                            "<tbody>");
        for (const FaultRowText &f : faults)
            p += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td></tr>")
                     .arg(htmlText(f.observed.isValid() ? f.observed.toString(kDayFirst) : f.Data_Tx),
                          htmlText(f.observed.isValid() ? f.observed.toString(QStringLiteral("HH:mm:ss")) : f.Hora_Tx),
                          htmlText(f.Estado_Servo.toString()), htmlText(f.Motivo_Falha.toString()));
        p += QStringLiteral("</tbody></table>");
    }
    p += QStringLiteral("</section><section><h2>Manutenção</h2>");
    if (!itemsRead)
        p += QStringLiteral("<p class=\"erro\">Falha ao ler os planos de manutencao.</p>");
    else if (items.isEmpty())
        p += QStringLiteral("<p>Nenhum plano de manutenção.</p>");
    else {
        p += QStringLiteral("<table><thead><tr><th>Manutenção</th><th>Período (h)</th><th>Início (h)</th>"
                            "<th>Restam (h)</th></tr></thead><tbody>");
        // Formats with one decimal and a comma; a missing value gives an empty cell.
        auto number = [](const std::optional<double> &v) {
            return v ? QString::number(*v, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(',')) : QString();
        };
        for (const MaintenanceItem &it : items)
            p += QStringLiteral("<tr%1><td>%2</td><td>%3</td><td>%4</td><td>%5</td></tr>")
                     .arg(it.TempoRes && *it.TempoRes <= 0 ? QStringLiteral(" class=\"vencida\"") : QString(),
                          htmlText(it.Manutencao), number(it.Periodo), number(it.TempoIni), number(it.TempoRes));
        p += QStringLiteral("</tbody></table>");
    }
    int dueCount = 0;
    // The due list covers all machines, so it is filtered by comparing each trimmed address text
    // with this address ("  3 " matches 3). The heading and list open on the first match only.
    if (due.made)
        for (const DueItem &d : due.items)
            if (d.Endereco.trimmed() == QString::number(tile.address)) {
                if (dueCount++ == 0)
                    p += QStringLiteral("<h3>Vencidas</h3><ul class=\"vencidas\">");
                p += QStringLiteral("<li>%1: %2 h</li>")
                         .arg(htmlText(d.Manutencao),
                              QString::number(d.TempoRes, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(',')));
            }
    if (dueCount > 0)
        p += QStringLiteral("</ul>");
    p += QStringLiteral("</section>");
    p += closePage(snap);
    return p.toUtf8();
}

namespace {

const QString kAvailabilityColour = QStringLiteral("#2e7d32");
const QString kPerformanceColour = QStringLiteral("#1565c0");
const QString kQualityColour = QStringLiteral("#6a1b9a");
const QString kOeeColour = QStringLiteral("#ef6c00");

// A table of the shared presentation as HTML, each cell escaped; `extra`
// gives a row one more cell of markup (the reason form), after its own.
QString oeeHtmlTable(const oee::Table &t, const QString &cssClass, const QString &extraHeader = QString(),
                     const std::function<QString(size_t)> &extra = {})
{
    // The extra column's header and cells appear only when `extra` is set. An empty table gets one
    // "Nenhuma linha." row spanning every column.
    QString h = QStringLiteral("<div class=\"rolar\"><table class=\"oee-tabela %1\"><thead><tr>").arg(cssClass);
    for (const QString &c : t.header)
        h += QStringLiteral("<th>") + htmlText(c) + QStringLiteral("</th>");
    if (extra)
        h += QStringLiteral("<th>") + htmlText(extraHeader) + QStringLiteral("</th>");
    h += QStringLiteral("</tr></thead><tbody>");
    for (size_t i = 0; i < t.rows.size(); ++i) {
        h += QStringLiteral("<tr>");
        for (const QString &c : t.rows[i])
            h += QStringLiteral("<td>") + htmlText(c) + QStringLiteral("</td>");
        if (extra)
            h += QStringLiteral("<td>") + extra(i) + QStringLiteral("</td>");
        h += QStringLiteral("</tr>");
    }
    if (t.rows.empty())
        h += QStringLiteral("<tr><td colspan=\"%1\">Nenhuma linha.</td></tr>").arg(t.header.size() + (extra ? 1 : 0));
    return h + QStringLiteral("</tbody></table></div>");
}

QString svgNumber(double v)
{
    return QString::number(v, 'f', 1);
}

// The daily trend: per day the four ratios as bars, labelled with the
// table's own cells (the heights are the same ratios).
QString trendSvg(const oee::Table &days)
{
    // The ratios are looked up in the table's header by these names, so a column that is not found
    // gives an empty label through value(-1).
    const QStringList columns{QStringLiteral("Disponibilidade"), QStringLiteral("Desempenho"),
                              QStringLiteral("Qualidade"), QStringLiteral("OEE")};
    const QStringList colours{kAvailabilityColour, kPerformanceColour, kQualityColour, kOeeColour};
    // The scale starts at 1.0, so it covers at least 100% and grows only when a ratio is above 1.
    // The grey line at base - plot/top marks 100%: with top 1.25 it sits at y 50, and a ratio of
    // 1.25 reaches y 20.
    double top = 1.0;
    for (const oee::Figures &f : days.figures)
        for (const auto &v : {f.availability(), f.performance(), f.quality(), f.oee()})
            if (v)
                top = std::max(top, *v);
    const double group = 80, plot = 150, base = 170;
    // Each day takes 80 units plus a margin of 20, with a minimum width of 320; five days give
    // 420.
    const double width = std::max(320.0, group * double(days.rows.size()) + 20);
    QString svg = QStringLiteral("<svg class=\"tendencia\" viewBox=\"0 0 %1 200\" role=\"img\" "
                                 "aria-label=\"OEE por dia\">")
                      .arg(svgNumber(width));
    svg += QStringLiteral("<line x1=\"10\" y1=\"%1\" x2=\"%2\" y2=\"%1\" stroke=\"#888\"/>")
               .arg(svgNumber(base - plot / top), svgNumber(width - 10));
    const qsizetype dayColumn = days.header.indexOf(QStringLiteral("Data"));
    for (size_t i = 0; i < days.rows.size(); ++i) {
        // days.figures is indexed in step with days.rows.
        const oee::Figures &f = days.figures[i];
        const std::optional<double> values[] = {f.availability(), f.performance(), f.quality(), f.oee()};
        const double x0 = 20 + group * double(i);
        for (int k = 0; k < 4; ++k) {
            // A missing ratio draws a bar of zero height, and a negative ratio is clamped to zero.
            const double h = values[k] ? plot * std::max(0.0, *values[k]) / top : 0;
            const qsizetype col = days.header.indexOf(columns[k]);
            svg += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"14\" height=\"%3\" fill=\"%4\"><title>%5</title>"
                                  "</rect>")
                       .arg(svgNumber(x0 + 16 * k), svgNumber(base - h), svgNumber(h), colours[k],
                            htmlText(days.rows[i].value(dayColumn) + QStringLiteral(" ") + columns[k]
                                     + QStringLiteral(": ") + days.rows[i].value(col)));
        }
        svg += QStringLiteral("<text x=\"%1\" y=\"190\" font-size=\"11\">%2</text>")
                   .arg(svgNumber(x0), htmlText(days.rows[i].value(dayColumn).left(5)));
    }
    svg += QStringLiteral("</svg><ul class=\"legenda\">");
    for (int k = 0; k < 4; ++k)
        svg += QStringLiteral("<li><svg class=\"amostra\" viewBox=\"0 0 10 10\"><rect width=\"10\" height=\"10\" "
                              "fill=\"%1\"/></svg>%2</li>")
                   .arg(colours[k], htmlText(columns[k]));
    return svg + QStringLiteral("</ul><p class=\"nota\">A linha cinza marca 100%.</p>");
}

// Stopped time by reason, the largest first, as the Pareto table lists it.
QString paretoSvg(const oee::Table &pareto)
{
    // An empty Pareto table draws no chart at all.
    if (pareto.rows.empty())
        return QString();
    // top starts at 1 so the width division never divides by zero; the longest stop gets a width
    // of 300. With a top of 3600, a reason with 1800 s gets width 150 and its value text sits at x
    // 326.
    qint64 top = 1;
    for (const oee::Figures &f : pareto.figures)
        top = std::max(top, f.stopped);
    const double rowHeight = 24;
    QString svg = QStringLiteral("<svg class=\"pareto\" viewBox=\"0 0 600 %1\" role=\"img\" "
                                 "aria-label=\"Paradas por motivo\">")
                      .arg(svgNumber(rowHeight * double(pareto.rows.size())));
    for (size_t i = 0; i < pareto.rows.size(); ++i) {
        const double y = rowHeight * double(i);
        const double w = 300.0 * double(pareto.figures[i].stopped) / double(top);
        svg += QStringLiteral("<text x=\"0\" y=\"%1\" font-size=\"12\">%2</text>"
                              "<rect x=\"170\" y=\"%3\" width=\"%4\" height=\"16\" fill=\"#c62828\"><title>%5</title>"
                              "</rect><text x=\"%6\" y=\"%1\" font-size=\"12\">%7</text>")
                   .arg(svgNumber(y + 15), htmlText(pareto.rows[i].value(0).left(24)), svgNumber(y + 3), svgNumber(w),
                        htmlText(pareto.rows[i].join(QStringLiteral(" · "))), svgNumber(176 + w),
                        htmlText(pareto.rows[i].value(2) + QStringLiteral(" (") + pareto.rows[i].value(3)
                                 + QStringLiteral(")")));
    }
    return svg + QStringLiteral("</svg>");
}

QString oeeQuery(const RangeRequest &range, const QString &shift)
{
    // The dates here are ISO, as the OEE form sends them; "turno" is added only for a chosen
    // shift.
    QString q = QStringLiteral("linha=%1&de=%2&ate=%3")
                    .arg(queryValue(range.line), range.from.toString(Qt::ISODate), range.to.toString(Qt::ISODate));
    if (!shift.isEmpty())
        q += QStringLiteral("&turno=") + queryValue(shift);
    return q;
}

QString reasonForm(const oee::Stop &stop, const QStringList &reasons, const QString &back)
{
    // The line and return path are escaped, the start time is written to the second, and
    // kFormTokenSlot is inserted as it stands.
    QString f = QStringLiteral("<form class=\"motivo\" method=\"post\" action=\"/api/paradas/motivo\">"
                               "<input type=\"hidden\" name=\"linha\" value=\"%1\">"
                               "<input type=\"hidden\" name=\"endereco\" value=\"%2\">"
                               "<input type=\"hidden\" name=\"inicio\" value=\"%3\">"
                               "<input type=\"hidden\" name=\"voltar\" value=\"%4\">"
                               "<input type=\"hidden\" name=\"token\" value=\"%5\">"
                               "<select name=\"motivo\" aria-label=\"Motivo\">")
                    .arg(htmlText(stop.line), QString::number(stop.address),
                         stop.start.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")), htmlText(back), kFormTokenSlot);
    for (const QString &r : reasons)
        f += QStringLiteral("<option value=\"%1\"%2>%1</option>")
                 .arg(htmlText(r), r == stop.reason ? QStringLiteral(" selected") : QString());
    return f + QStringLiteral("</select><button type=\"submit\">Gravar</button></form>");
}

} // namespace

std::optional<OeeData> oeeData(Station &s, const RangeRequest &r, const QString &shift, int parts, QString *error)
{
    // Saved so the shown line can be restored after the reads; a failed first switch returns with
    // showLine's error.
    const QString shown = s.line();
    if (!showLine(s, r.line, error))
        return std::nullopt;
    OeeData d;
    oee::Request q;
    q.from = r.from;
    q.to = r.to;
    q.now = s.clock.wallTime();
    q.shift = shift;
    q.countersResetAtCollection = oee::collectionsResetCounters(s.dir);
    for (int a = 1; a < s.machines.count(); ++a)
        if (!s.machines.name(a).isEmpty())
            q.machines.push_back({a, s.machines.name(a)});
    OeeTables tables(s.db);
    // Calendar, reason list and minimum stop time are each read only if the read before succeeded,
    // so a single error from tables.lastError describes the first failure.
    const auto calendar = tables.calendar();
    const auto reasons = calendar ? tables.reasonList() : std::nullopt;
    const auto minimum = reasons ? tables.minStopSecs() : std::nullopt;
    bool ok = minimum.has_value();
    if (!ok)
        *error = tables.lastError();
    if (ok) {
        d.shifts = calendar->shifts;
        d.reasons = *reasons;
    }
    // `parts` selects which of the rows and stops are computed; with neither, only shifts and
    // reasons are filled.
    if (ok && (parts & kOeeRows)) {
        auto rows = oee::computeRows(s.db, q, error);
        ok = rows.has_value();
        if (ok)
            d.rows = std::move(*rows);
    }
    if (ok && (parts & kOeeStops)) {
        auto stops = oee::computeStops(s.db, q, *minimum, error);
        ok = stops.has_value();
        if (ok)
            d.stops = std::move(*stops);
    }
    // The line is restored before returning, on failure too.
    QString ignored;
    showLine(s, shown, &ignored);
    if (!ok)
        return std::nullopt;
    return d;
}

QByteArray oeePage(const PlantSnapshot &snap, const RangeRequest &range, const QString &shift, const OeeData &data,
                   bool reasonForms)
{
    QString p = pageHead(QStringLiteral("OEE — Linha %1").arg(lineTitle(range.line)), false);
    p += QStringLiteral("<nav class=\"faixa\"><a href=\"%1\">Linha %2</a>")
             .arg(htmlText(lineLink(range.line)), htmlText(lineTitle(range.line)));
    p += QStringLiteral("<form class=\"faixa-datas\" method=\"get\" action=\"/oee\">"
                        "<input type=\"hidden\" name=\"linha\" value=\"%1\">"
                        "<label>De <input type=\"date\" name=\"de\" value=\"%2\" required></label>"
                        "<label>Até <input type=\"date\" name=\"ate\" value=\"%3\" required></label>"
                        "<label>Turno <select name=\"turno\"><option value=\"\">Todos</option>")
             .arg(htmlText(range.line), range.from.toString(Qt::ISODate), range.to.toString(Qt::ISODate));
    for (const oee::Shift &sh : data.shifts)
        p += QStringLiteral("<option value=\"%1\"%2>%1</option>")
                 .arg(htmlText(sh.name), sh.name == shift ? QStringLiteral(" selected") : QString());
    p += QStringLiteral("</select></label><button type=\"submit\">Mostrar</button></form></nav>");
    p += openMain(snap);
    p += QStringLiteral("<p class=\"periodo\">De %1 a %2, %3.</p>")
             .arg(range.from.toString(kDayFirst), range.to.toString(kDayFirst),
                  shift.isEmpty() ? QStringLiteral("todos os turnos") : QStringLiteral("turno ") + htmlText(shift));
    // Without shifts the tables below still render, and this notice explains why they hold no OEE.
    if (data.shifts.empty())
        p += QStringLiteral("<p class=\"erro\">A linha não tem turnos cadastrados: sem tempo planejado, não há OEE "
                            "(qm7305-cli oee calendar).</p>");

    p += QStringLiteral("<section><h2>Linha por turno</h2>")
         + oeeHtmlTable(oee::oeeTable(data.rows, {oee::Period::Shift, false}), QStringLiteral("oee-linha"))
         + QStringLiteral("</section>");
    const oee::Table days = oee::oeeTable(data.rows, {oee::Period::Day, false});
    p += QStringLiteral("<section><h2>Tendência por dia</h2>") + trendSvg(days)
         + oeeHtmlTable(days, QStringLiteral("oee-dias")) + QStringLiteral("</section>");
    p += QStringLiteral("<section><h2>Máquinas por turno</h2>")
         + oeeHtmlTable(oee::oeeTable(data.rows, {oee::Period::Shift, true}), QStringLiteral("oee-maquinas"))
         + QStringLiteral("</section>");
    const oee::Table pareto = oee::paretoTable(oee::pareto(data.stops));
    p += QStringLiteral("<section><h2>Paradas por motivo</h2>") + paretoSvg(pareto)
         + oeeHtmlTable(pareto, QStringLiteral("pareto")) + QStringLiteral("</section>");
    const oee::Table stops = oee::stopsTable(data.stops);
    const QString back = QStringLiteral("/oee?") + oeeQuery(range, shift);
    p += QStringLiteral("<section><h2>Paradas</h2>");
    if (reasonForms && data.reasons.isEmpty())
        p += QStringLiteral("<p class=\"erro\">A lista de motivos da fábrica está vazia.</p>");
    // Reason forms are added only when requested and the reason list is not empty. Index i selects
    // data.stops[i], so the stops table must list its rows in the same order as data.stops.
    if (reasonForms && !data.reasons.isEmpty())
        p += oeeHtmlTable(stops, QStringLiteral("paradas"), QStringLiteral("Informar motivo"),
                          [&](size_t i) { return reasonForm(data.stops[i], data.reasons, back); });
    else
        p += oeeHtmlTable(stops, QStringLiteral("paradas"));
    const QString query = oeeQuery(range, shift);
    p += QStringLiteral("<p class=\"baixar\">OEE <a href=\"/api/oee?%1&amp;formato=csv\">CSV</a> "
                        "<a href=\"/api/oee?%1\">JSON</a> · Pareto <a href=\"/api/pareto?%1&amp;formato=csv\">CSV</a> "
                        "<a href=\"/api/pareto?%1\">JSON</a> · Paradas <a href=\"/api/paradas?%1&amp;formato=csv\">CSV"
                        "</a> <a href=\"/api/paradas?%1\">JSON</a></p></section>")
             .arg(htmlText(query));
    p += closePage(snap);
    return p.toUtf8();
}

WriteOutcome giveStopReason(Station &s, const StopReasonGiven &given)
{
    // Saved before switching; the lambda's early returns all fall through to the restore after it.
    const QString shown = s.line();
    QString error;
    if (!showLine(s, given.line, &error))
        return {404, error};
    WriteOutcome out;
    const QString startText = given.start.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    // The lambda lets each check leave with its status while still reaching the line restore once
    // the switch has succeeded.
    [&] {
        OeeTables tables(s.db);
        const auto reasons = tables.reasonList();
        const auto minimum = reasons ? tables.minStopSecs() : std::nullopt;
        if (!minimum) {
            out = {500, kReasonRefused.arg(tables.lastError())};
            return;
        }
        // Only a reason from the plant's current list is accepted (400 otherwise).
        if (!reasons->contains(given.reason)) {
            out = {400, kReasonNotInList + given.reason};
            return;
        }
        // An address outside the machine list, or one with no machine name, is answered 404 like a
        // stop that is not found.
        if (given.address < 1 || given.address >= s.machines.count() || s.machines.name(given.address).isEmpty()) {
            out = {404, kStopNotFound.arg(given.line, QString::number(given.address), startText)};
            return;
        }
        // The stop as the page listed it: a night shift's stop may begin after
        // midnight in the shift of the day before.
        oee::Request q;
        // The search starts at the day before, so a stop that started after midnight but is
        // counted in the previous day's night shift is still found.
        q.from = given.start.date().addDays(-1);
        q.to = given.start.date();
        q.now = s.clock.wallTime();
        q.machines.push_back({given.address, s.machines.name(given.address)});
        QString why;
        const auto stops = oee::computeStops(s.db, q, *minimum, &why);
        if (!stops) {
            out = {500, kReasonRefused.arg(why)};
            return;
        }
        const oee::Stop *found = nullptr;
        // Only a stop with exactly the same start time matches; if several do, the last one is
        // used.
        for (const oee::Stop &st : *stops)
            if (st.start == given.start)
                found = &st;
        if (!found) {
            out = {404, kStopNotFound.arg(given.line, QString::number(given.address), startText)};
            return;
        }
        // The stored row takes the end time from the computed stop, not from the request.
        StopReasonRow row;
        row.address = given.address;
        row.start = found->start;
        row.end = found->end;
        row.reason = given.reason;
        row.user = given.user;
        row.whenUtc = QDateTime::currentDateTimeUtc();
        // A failed write is answered 500 with the table's error.
        if (!tables.setStopReason(row)) {
            out = {500, kReasonRefused.arg(tables.lastError())};
            return;
        }
        out = {200, kReasonStored.arg(given.reason, startText, QString::number(given.address),
                                      row.whenUtc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")))};
    }();
    showLine(s, shown, &error);
    return out;
}

QByteArray messagePage(const QString &title, const QString &text)
{
    // Unlike pageHead, this page loads no script and has no tv class; the title and text are
    // escaped.
    return QStringLiteral("<!DOCTYPE html>\n<html lang=\"pt-BR\"><head><meta charset=\"utf-8\"><title>%1</title>"
                          "<link rel=\"stylesheet\" href=\"/static/quadro.css\"></head><body><header><a "
                          "class=\"inicio\" href=\"/\">QM-7305</a><h1>%1</h1></header><main><p>%2</p></main></body>"
                          "</html>\n")
        .arg(htmlText(title), htmlText(text))
        .toUtf8();
}

} // namespace qm::web
