#include "core/common/csv.h"

namespace qm {

QString csvField(const QString &text)
{
    if (!text.contains(QLatin1Char(';')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n'))
        && !text.contains(QLatin1Char('\r')))
        return text;
    QString t = text;
    t.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + t + QLatin1Char('"');
}

QString csvLine(const QStringList &cells)
{
    QStringList f;
    f.reserve(cells.size());
    for (const QString &c : cells)
        f << csvField(c);
    return f.join(QLatin1Char(';')) + QStringLiteral("\r\n");
}

QString csvNumber(double value, int decimals)
{
    QString t = QString::number(value, 'f', decimals);
    t.replace(QLatin1Char('.'), QLatin1Char(','));
    return t;
}

QByteArray csvDocument(const QStringList &header, const std::vector<QStringList> &rows, CsvBom bom)
{
    QString out = csvLine(header);
    for (const QStringList &r : rows)
        out += csvLine(r);
    return (bom == CsvBom::With ? kCsvBom : QByteArray()) + out.toUtf8();
}

} // namespace qm
