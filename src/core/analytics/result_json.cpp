/*
 * Builds JSON from the very cells the CSV uses. comparisonJson walks comparisonHeader and
 * comparisonRow side by side and makes each cell null, a number, an ISO moment or text according
 * to its column name. The timeline export lists each lane's legend texts and spans with unzoned
 * wall-clock moments, so the command line and the board print identical bytes.
 */
#include "core/analytics/result_json.h"

#include "core/analytics/result_csv.h"
#include "core/analytics/timeline.h"
#include "core/store/unit_rows.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace qm {

namespace {

QString isoWallMoment(const QDateTime &t)
{
    // Wall times of the unit's clock: no zone to name.
    return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

} // namespace

QJsonValue jsonNumber(const QString &text)
{
    bool ok = false;
    // Whole numbers are tried first, so "42" stays an integer.
    const qint64 n = text.trimmed().toLongLong(&ok);
    if (ok)
        return QJsonValue(n);
    QString t = text.trimmed();
    // Next a decimal comma is accepted, so "1,5" gives 1.5; anything else returns the original,
    // untrimmed text.
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    const double d = t.toDouble(&ok);
    return ok ? QJsonValue(d) : QJsonValue(text);
}

QJsonValue jsonMoment(const QString &dayFirst)
{
    // simplified() collapses repeated inner spaces and trims the ends, so a date and time joined
    // by two spaces still parse.
    const QString t = dayFirst.simplified();
    const QDateTime dt = QDateTime::fromString(t, QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    if (dt.isValid())
        return dt.toString(Qt::ISODate);
    const QDate d = QDate::fromString(t, QStringLiteral("dd/MM/yyyy"));
    if (d.isValid())
        return d.toString(Qt::ISODate);
    // A stamp an earlier version wrote in the PC's regional form, where it tells one day.
    if (const StampDate stamp = parseStampDate(t); stamp.date)
        return stamp.date->toString(Qt::ISODate);
    // Empty text gives JSON null rather than an empty string.
    return t.isEmpty() ? QJsonValue() : QJsonValue(t);
}

QJsonObject comparisonJson(const UnitFigures &u)
{
    const QStringList header = comparisonHeader();
    const QStringList row = comparisonRow(u, QLatin1Char('.'));
    QJsonObject o;
    for (int i = 0; i < header.size(); ++i) {
        const QString &key = header[i];
        const QString cell = row.value(i);
        // Empty cells become null, so a figure a walk could not give never reads as zero.
        if (cell.isEmpty())
            o.insert(key, QJsonValue());
        else if (key.endsWith(QLatin1String("1/1000h")) || key.endsWith(QLatin1Char('%')))
            o.insert(key, cell.toDouble());
        else if (key == QLatin1String("Endereco") || key == QLatin1String("Pecas"))
            o.insert(key, jsonNumber(cell));
        else if (key == QLatin1String("Ultimo evento"))
            o.insert(key, jsonMoment(cell));
        else
            o.insert(key, cell);
    }
    return o;
}

QJsonArray comparisonJsonArray(const std::vector<UnitFigures> &rows)
{
    QJsonArray a;
    for (const UnitFigures &u : rows)
        a.append(comparisonJson(u));
    return a;
}

QJsonArray timelineJson(const std::vector<UnitTimeline> &lanes)
{
    QJsonArray list;
    for (const UnitTimeline &l : lanes) {
        QJsonArray legend, spans;
        for (const LegendItem &item : timelineLegend(l))
            legend.append(item.text);
        for (const StateSpan &sp : l.spans)
            spans.append(QJsonObject{
                {QStringLiteral("Estado"), stateWord(sp.state)},
                {QStringLiteral("Inicio"), isoWallMoment(sp.start)},
                {QStringLiteral("Fim"), isoWallMoment(sp.end)},
                {QStringLiteral("Duracao h:m"), FormatHoursMinutes(sp.seconds())},
                {QStringLiteral("Duracao 1/1000h"), QString::number(double(sp.seconds()) / 3600.0, 'f', 3).toDouble()},
                {QStringLiteral("Duracao s"), sp.seconds()}});
        // The address goes through jsonNumber, so a numeric address is a number and any other
        // stays text.
        list.append(QJsonObject{{QStringLiteral("Endereco"), jsonNumber(l.unit)},
                                {QStringLiteral("Maquina"), l.name},
                                {QStringLiteral("legenda"), legend},
                                {QStringLiteral("intervalos"), spans}});
    }
    return list;
}

QByteArray jsonDocument(const QJsonValue &value)
{
    // An array value is written as an array; any other value is written through toObject.
    const QJsonDocument doc = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    return doc.toJson(QJsonDocument::Indented);
}

} // namespace qm
