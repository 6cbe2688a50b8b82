#pragma once
// Dates and times as the system's regional settings write them: the short date
// format and the long time format (without a time-zone name). Under the C or
// POSIX locale the Brazilian Portuguese formats stand in.

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <optional>

namespace qm {

// The locale whose formats the program writes: `system`, or Brazilian
// Portuguese where `system` is C or POSIX.
QLocale regionalLocale(const QLocale &system);
// Makes the regional locale the default one (QLocale()), as each program does
// at its start; the functions below write in the default locale.
void useRegionalLocale();
// The long time format of `l` without its time-zone name.
QString regionalTimeFormat(const QLocale &l);

QString regionalDate(const QDate &d);
QString regionalTime(const QTime &t);
// Short date, one blank, long time.
QString regionalDateTime(const QDateTime &dt);
// The decimal separator of the regional number format.
QChar regionalDecimalPoint();
// Hours as typed: digits with a comma or a point as the decimal separator and
// never a group separator, whatever the locale ("1.500" is one and a half
// hours, not 1500). Nothing when the text is no such number.
std::optional<double> parseHours(const QString &text);

} // namespace qm
