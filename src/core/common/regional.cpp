#include "core/common/regional.h"

#include <QRegularExpression>

namespace qm {

QLocale regionalLocale(const QLocale &system)
{
    // A fresh Linux machine often runs under C or POSIX, which writes English
    // month names; the operators read Portuguese.
    if (system.language() == QLocale::C)
        return QLocale(QLocale::Portuguese, QLocale::Brazil);
    return system;
}

void useRegionalLocale() { QLocale::setDefault(regionalLocale(QLocale::system())); }

QString regionalTimeFormat(const QLocale &l)
{
    QString f = l.timeFormat(QLocale::LongFormat);
    // Qt's long format carries the zone ("t"); the regional long time has none.
    f.remove(QRegularExpression(QStringLiteral("\\s*t+\\s*")));
    return f.trimmed();
}

QString regionalDate(const QDate &d) { return QLocale().toString(d, QLocale::ShortFormat); }

QString regionalTime(const QTime &t)
{
    // Rows are written by the thousand: the format is worked out once per locale.
    thread_local QString name;
    thread_local QString format;
    const QLocale l;
    if (l.name() != name || format.isEmpty()) {
        name = l.name();
        format = regionalTimeFormat(l);
    }
    return l.toString(t, format);
}

QString regionalDateTime(const QDateTime &dt)
{
    return regionalDate(dt.date()) + QLatin1Char(' ') + regionalTime(dt.time());
}

QChar regionalDecimalPoint() { return QLocale().decimalPoint().at(0); }

std::optional<double> parseHours(const QString &text)
{
    static const QRegularExpression hours(QStringLiteral("^[+-]?([0-9]+([.,][0-9]*)?|[.,][0-9]+)$"));
    const QString t = text.trimmed();
    if (!hours.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double v = QLocale::c().toDouble(QString(t).replace(QLatin1Char(','), QLatin1Char('.')), &ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

} // namespace qm
