#include "core/common/regional.h"

#include <QLocale>
#include <QRegularExpression>

namespace qm {

QString regionalDate(const QDate &d) { return QLocale::system().toString(d, QLocale::ShortFormat); }

QString regionalTime(const QTime &t)
{
    static const QString format = [] {
        QString f = QLocale::system().timeFormat(QLocale::LongFormat);
        // Qt's long format carries the zone ("t"); the regional long time has none.
        f.remove(QRegularExpression(QStringLiteral("\\s*t+\\s*")));
        return f.trimmed();
    }();
    return QLocale::system().toString(t, format);
}

QString regionalDateTime(const QDateTime &dt)
{
    return regionalDate(dt.date()) + QLatin1Char(' ') + regionalTime(dt.time());
}

} // namespace qm
