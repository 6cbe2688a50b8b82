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

namespace {

const QLocale &locale()
{
    static const QLocale l = regionalLocale(QLocale::system());
    return l;
}

} // namespace

QString regionalTimeFormat(const QLocale &l)
{
    QString f = l.timeFormat(QLocale::LongFormat);
    // Qt's long format carries the zone ("t"); the regional long time has none.
    f.remove(QRegularExpression(QStringLiteral("\\s*t+\\s*")));
    return f.trimmed();
}

QString regionalDate(const QDate &d) { return locale().toString(d, QLocale::ShortFormat); }

QString regionalTime(const QTime &t)
{
    static const QString format = regionalTimeFormat(locale());
    return locale().toString(t, format);
}

QString regionalDateTime(const QDateTime &dt)
{
    return regionalDate(dt.date()) + QLatin1Char(' ') + regionalTime(dt.time());
}

QChar regionalDecimalPoint() { return locale().decimalPoint().at(0); }

} // namespace qm
