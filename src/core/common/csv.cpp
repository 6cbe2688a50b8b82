#include "core/common/csv.h"

#include <QRegularExpression>

namespace qm {
namespace {

// A cell a spreadsheet would take for a formula: it is given a leading quote
// so that it shows as typed. A negative figure as the program writes it
// ("-239,5", "-1:30") stays a number.
bool formulaLike(const QString &text)
{
    static const QRegularExpression figure(QStringLiteral(R"(^-[0-9][0-9.,:]*$)"));
    if (text.isEmpty())
        return false;
    switch (text.front().unicode()) {
    case '=':
    case '+':
    case '@':
    case '\t':
    case '\r':
        return true;
    case '-':
        return !figure.match(text).hasMatch();
    default:
        return false;
    }
}

} // namespace

QString csvField(const QString &cell)
{
    const QString text = formulaLike(cell) ? QLatin1Char('\'') + cell : cell;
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
