#pragma once
// Dates and times as the system's regional settings write them: the short date
// format and the long time format (without a time-zone name).

#include <QDateTime>
#include <QString>

namespace qm {

QString regionalDate(const QDate &d);
QString regionalTime(const QTime &t);
// Short date, one blank, long time.
QString regionalDateTime(const QDateTime &dt);

} // namespace qm
