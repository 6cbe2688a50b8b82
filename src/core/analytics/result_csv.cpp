/*
 * Turns unit figures and timeline spans into text cells and CSV documents. Each time appears
 * twice, as hours:minutes and as thousandths of an hour, and a missing figure leaves both cells
 * empty. Files are written through QSaveFile, so a failed write leaves any existing file as it
 * was.
 */
#include "core/analytics/result_csv.h"

#include "core/common/csv.h"

#include <QSaveFile>

namespace qm {

namespace {

QString thousandths(qint64 seconds, QChar point)
{
    // Seconds become hours to three decimals, then the dot becomes `point`. For example, 5400 s
    // gives 1.500, or 1,500 with a comma.
    QString t = QString::number(double(seconds) / 3600.0, 'f', 3);
    t.replace(QLatin1Char('.'), point);
    return t;
}

QString csvMoment(const QDateTime &t)
{
    return t.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

} // namespace

QStringList comparisonHeader()
{
    return {QStringLiteral("Endereco"),
            QStringLiteral("Maquina"),
            QStringLiteral("Pecas"),
            QStringLiteral("Trabalhado h:m"),
            QStringLiteral("Trabalhado 1/1000h"),
            QStringLiteral("Parado h:m"),
            QStringLiteral("Parado 1/1000h"),
            QStringLiteral("Energizado h:m"),
            QStringLiteral("Energizado 1/1000h"),
            QStringLiteral("Desligado h:m"),
            QStringLiteral("Desligado 1/1000h"),
            QStringLiteral("Trabalhado/Energizado %"),
            QStringLiteral("Estado"),
            QStringLiteral("Ultimo evento"),
            QStringLiteral("Sem dados h:m"),
            QStringLiteral("Sem dados 1/1000h")};
}

QStringList comparisonRow(const UnitFigures &u, QChar point)
{
    // The cells follow comparisonHeader's column order exactly, so changing one needs the other.
    // Pieces shows the last non-empty counter.
    QStringList r{u.unit, u.name, u.pieces ? u.pieces->last : QString()};
    auto pair = [&](std::optional<qint64> v) {
        r << (v ? FormatHoursMinutes(*v) : QString()) << (v ? thousandths(*v, point) : QString());
    };
    pair(u.worked);
    // Stopped, energized, switched off and no data all come from one optional; when it is missing,
    // all their pairs are empty.
    pair(u.stopped ? std::optional<qint64>(u.stopped->stopped) : std::nullopt);
    pair(u.stopped ? std::optional<qint64>(u.stopped->energized) : std::nullopt);
    pair(u.stopped ? std::optional<qint64>(u.stopped->switchedOff) : std::nullopt);
    // The share has one decimal, with the same separator as the thousandths.
    if (const auto share = u.workedShare()) {
        QString s = QString::number(*share, 'f', 1);
        s.replace(QLatin1Char('.'), point);
        r << s;
    } else {
        r << QString();
    }
    // None means no event was seen, so the state and moment cells stay empty.
    if (u.stopped && u.stopped->last != MachineState::None)
        r << stateWord(u.stopped->last) << u.stopped->lastDate + QLatin1Char(' ') + u.stopped->lastTime;
    else
        r << QString() << QString();
    pair(u.stopped ? std::optional<qint64>(u.stopped->noData) : std::nullopt);
    return r;
}

QByteArray comparisonCsv(const std::vector<UnitFigures> &rows, CsvBom bom)
{
    std::vector<QStringList> cells;
    for (const UnitFigures &u : rows)
        cells.push_back(comparisonRow(u, QLatin1Char(',')));
    return csvDocument(comparisonHeader(), cells, bom);
}

QByteArray timelineCsv(const std::vector<UnitTimeline> &lanes, CsvBom bom)
{
    std::vector<QStringList> cells;
    // Each span becomes one row, repeating its lane's address and machine.
    for (const UnitTimeline &l : lanes)
        for (const StateSpan &s : l.spans)
            cells.push_back({l.unit, l.name, stateWord(s.state), csvMoment(s.start), csvMoment(s.end),
                             FormatHoursMinutes(s.seconds()), thousandths(s.seconds(), QLatin1Char(','))});
    return csvDocument({QStringLiteral("Endereco"), QStringLiteral("Maquina"), QStringLiteral("Estado"),
                        QStringLiteral("Inicio"), QStringLiteral("Fim"), QStringLiteral("Duracao h:m"),
                        QStringLiteral("Duracao 1/1000h")},
                       cells, bom);
}

bool writeCsvFile(const QString &path, const QByteArray &data, QString *error)
{
    QSaveFile f(path);
    // A short write also counts as failure. commit replaces the file only after everything
    // succeeded, and `error` is optional.
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

} // namespace qm
