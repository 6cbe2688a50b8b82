// The shift calendar: the windows a week gives (breaks cut out, a night shift
// and its breaks across midnight, a day off, shifts on some weekdays only),
// the calendars that cannot be kept, and the CSV both ways.

#include "core/oee/shift_calendar.h"

#include <gtest/gtest.h>

namespace qm::oee {
namespace {

// Builds a shift through makeShift, the same parser the command line and CSV use; a refused shift
// becomes a non-fatal failure carrying makeShift's message, and a default Shift is returned so the
// rest of the test still runs.
Shift shiftOf(const char *name, const char *start, const char *end, const char *days, const char *breaks = "")
{
    QString error;
    const auto s = makeShift(QString::fromUtf8(name), QString::fromLatin1(start), QString::fromLatin1(end),
                             QString::fromLatin1(days), QString::fromLatin1(breaks), &error);
    EXPECT_TRUE(s) << error.toStdString();
    return s.value_or(Shift{});
}

// "Noite 02/01 [02 22:00-02 23:45 03 00:15-03 02:00] 25200"
std::string windowText(const ShiftWindow &w)
{
    // Each planned interval is written as "dd HH:mm-dd HH:mm", so a window crossing midnight shows
    // both days.
    QStringList planned;
    for (const Interval &i : w.planned)
        planned << i.first.toString(QStringLiteral("dd HH:mm")) + QLatin1Char('-')
                       + i.second.toString(QStringLiteral("dd HH:mm"));
    // The first arg call fills %1 to %5 with the five strings; the second fills %6 with
    // plannedSeconds. For Manha, 8 h (28800 s) less the 15 and 30 minute breaks (2700 s) gives
    // 26100.
    return QStringLiteral("%1 %2 %3..%4 [%5] %6")
        .arg(w.shift, w.day.toString(QStringLiteral("dd/MM")), w.start.toString(QStringLiteral("dd HH:mm")),
             w.end.toString(QStringLiteral("dd HH:mm")), planned.join(QLatin1Char(' ')))
        .arg(w.plannedSeconds())
        .toStdString();
}

TEST(ShiftWindows, BreaksNightShiftsDaysOffAndWeekdays)
{
    ShiftCalendar c;
    // 2024-01-02 is a Tuesday and weekdays count from Monday = 1, so Manha runs Monday to
    // Saturday, Extra Tuesday and Thursday, and Noite Monday to Friday.
    c.shifts = {shiftOf("Manha", "06:00", "14:00", "1-6", "12:00-12:30,09:00-09:15"), // breaks given out of order
                shiftOf("Extra", "14:00", "18:00", "2,4"),
                shiftOf("Noite", "22:00", "06:00", "1-5", "23:45-00:15,02:00-02:30")};
    // Only windows that start on the day off are dropped. Tuesday's Noite still runs into
    // Wednesday morning.
    c.daysOff = {QDate(2024, 1, 3)}; // a Wednesday
    std::vector<std::string> got;
    // Tuesday to Sunday.
    for (const ShiftWindow &w : shiftWindows(c, QDate(2024, 1, 2), QDate(2024, 1, 7)))
        got.push_back(windowText(w));
    // Noite is 8 h less two 30-minute breaks, 28800 - 3600 = 25200. The 23:45-00:15 break is cut
    // across midnight, leaving 23:45 on one day and 00:15 on the next.
    const std::vector<std::string> want{
        "Manha 02/01 02 06:00..02 14:00 [02 06:00-02 09:00 02 09:15-02 12:00 02 12:30-02 14:00] 26100",
        "Extra 02/01 02 14:00..02 18:00 [02 14:00-02 18:00] 14400",
        // Its breaks across and after midnight fall on the next day.
        "Noite 02/01 02 22:00..03 06:00 [02 22:00-02 23:45 03 00:15-03 02:00 03 02:30-03 06:00] 25200",
        // Wednesday off: nothing starts on it.
        "Manha 04/01 04 06:00..04 14:00 [04 06:00-04 09:00 04 09:15-04 12:00 04 12:30-04 14:00] 26100",
        "Extra 04/01 04 14:00..04 18:00 [04 14:00-04 18:00] 14400",
        "Noite 04/01 04 22:00..05 06:00 [04 22:00-04 23:45 05 00:15-05 02:00 05 02:30-05 06:00] 25200",
        "Manha 05/01 05 06:00..05 14:00 [05 06:00-05 09:00 05 09:15-05 12:00 05 12:30-05 14:00] 26100",
        "Noite 05/01 05 22:00..06 06:00 [05 22:00-05 23:45 06 00:15-06 02:00 06 02:30-06 06:00] 25200",
        // Saturday: the morning only; Sunday: nothing.
        "Manha 06/01 06 06:00..06 14:00 [06 06:00-06 09:00 06 09:15-06 12:00 06 12:30-06 14:00] 26100",
    };
    EXPECT_EQ(got, want);

    // A whole day from midnight, and one range of a single day.
    ShiftCalendar day;
    // Equal start and end make a 24-hour window ending at the next midnight. The 29-minute break
    // gives 86400 - 1740 = 84660.
    day.shifts = {shiftOf("Dia", "00:00", "00:00", "1-7", "23:30-23:59")};
    got.clear();
    for (const ShiftWindow &w : shiftWindows(day, QDate(2024, 1, 3), QDate(2024, 1, 3)))
        got.push_back(windowText(w));
    EXPECT_EQ(got,
              std::vector<std::string>{"Dia 03/01 03 00:00..04 00:00 [03 00:00-03 23:30 03 23:59-04 00:00] 84660"});
    // A range whose first day is after its last gives no windows.
    EXPECT_TRUE(shiftWindows(day, QDate(2024, 1, 4), QDate(2024, 1, 3)).empty());
}

// Wraps shifts in a calendar with no days off, for the problem cases below.
ShiftCalendar calendarOf(std::vector<Shift> shifts)
{
    ShiftCalendar c;
    c.shifts = std::move(shifts);
    return c;
}

TEST(ShiftCalendarProblems, OverlapsDuplicatesAndBreaksOutside)
{
    // The breaks are set on the built shifts directly, because makeShift would refuse a break
    // outside its shift (see the end of this test). That leaves calendarProblem as the only check
    // that catches them.
    Shift outside = shiftOf("Manha", "06:00", "14:00", "1-5");
    outside.breaks = {{QTime(13, 30), QTime(14, 30)}};
    Shift beforeStart = shiftOf("Noite", "22:00", "06:00", "1-5");
    beforeStart.breaks = {{QTime(21, 0), QTime(21, 30)}}; // after 06:00, before 22:00
    Shift crossing = shiftOf("Manha", "06:00", "14:00", "1-5");
    crossing.breaks = {{QTime(9, 0), QTime(9, 30)}, {QTime(9, 15), QTime(9, 45)}};
    // The expected problem is empty where the calendar is accepted. Shifts that only touch at an
    // end do not overlap. A night shift overlaps a morning shift only if the morning is worked on
    // the day after that night, and this includes Sunday (7) running into Monday (1).
    const struct {
        const char *what;
        ShiftCalendar calendar;
        const char *problem;
    } cases[] = {
        {"three shifts end to end",
         calendarOf({shiftOf("Manha", "06:00", "14:00", "1-7"), shiftOf("Tarde", "14:00", "22:00", "1-7"),
                     shiftOf("Noite", "22:00", "06:00", "1-7")}),
         ""},
        {"a night shift into the next morning's",
         calendarOf({shiftOf("Manha", "06:00", "14:00", "1-5"), shiftOf("Noite", "22:00", "06:30", "1-5")}),
         "Turnos sobrepostos: Noite e Manha"},
        {"Friday's night shift, no Saturday morning",
         calendarOf({shiftOf("Manha", "06:00", "14:00", "1-5"), shiftOf("Noite", "22:00", "06:30", "5")}), ""},
        {"Sunday's night shift into Monday's morning",
         calendarOf({shiftOf("Manha", "06:00", "14:00", "1"), shiftOf("Noite", "22:00", "06:30", "7")}),
         "Turnos sobrepostos: Noite e Manha"},
        {"two shifts of one day",
         calendarOf({shiftOf("A", "06:00", "14:00", "1-5"), shiftOf("B", "13:00", "20:00", "3")}),
         "Turnos sobrepostos: A e B"},
        {"two shifts of one name",
         calendarOf({shiftOf("Turno", "06:00", "14:00", "1-5"), shiftOf("Turno", "14:00", "22:00", "1-5")}),
         "Turno repetido: Turno"},
        {"a break past the shift's end", calendarOf({outside}),
         "Pausa 13:30-14:30 fora do turno Manha (06:00 a 14:00)"},
        {"a break before a night shift's start", calendarOf({beforeStart}),
         "Pausa 21:00-21:30 fora do turno Noite (22:00 a 06:00)"},
        {"breaks that overlap", calendarOf({crossing}), "Pausas sobrepostas no turno Manha"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(calendarProblem(c.calendar), QString::fromUtf8(c.problem)) << c.what;

    // The words of the command line refuse the same break.
    QString error;
    // Building the shift refuses the same break with the same message calendarProblem gives.
    EXPECT_FALSE(makeShift(QStringLiteral("Manha"), QStringLiteral("06:00"), QStringLiteral("14:00"),
                           QStringLiteral("1-5"), QStringLiteral("13:30-14:30"), &error));
    EXPECT_EQ(error, QStringLiteral("Pausa 13:30-14:30 fora do turno Manha (06:00 a 14:00)"));
}

TEST(ShiftCalendarCsv, RoundTripAndABadLineNamedByNumber)
{
    ShiftCalendar c;
    // The CSV writes days as bare digits: "1-6" becomes 123456 and "1,3,5" becomes 135.
    c.shifts = {shiftOf("Manha", "06:00", "14:00", "1-6", "09:00-09:15,12:00-12:30"),
                shiftOf("Noite", "22:00", "06:00", "1,3,5", "02:00-02:30")};
    // The days off are given out of date order, and the expected CSV lists them by date, as
    // dd/MM/yyyy.
    c.daysOff = {QDate(2024, 12, 25), QDate(2024, 1, 1)};
    const QString csv = calendarCsv(c);
    EXPECT_EQ(csv, QStringLiteral("tipo;nome;inicio;fim;dias;pausas\n"
                                  "turno;Manha;06:00;14:00;123456;09:00-09:15,12:00-12:30\n"
                                  "turno;Noite;22:00;06:00;135;02:00-02:30\n"
                                  "folga;01/01/2024\n"
                                  "folga;25/12/2024\n"));
    QString error;
    // Parsing the written text gives back a calendar equal to the one written.
    EXPECT_EQ(parseCalendarCsv(csv, &error), c) << error.toStdString();
    // As a spreadsheet saves it: a byte-order mark, CRLF, shifts out of order.
    const QString saved = QStringLiteral("\xFEFF"
                                         "tipo;nome;inicio;fim;dias;pausas\r\n"
                                         "turno;Noite;22:00;06:00;1,3,5;02:00-02:30\r\n"
                                         "folga;25/12/2024\r\n\r\n"
                                         "turno;Manha;6:00;14:00;1-6;09:00-09:15,12:00-12:30\r\n"
                                         "folga;01/01/2024\r\n");
    EXPECT_EQ(parseCalendarCsv(saved, &error), c) << error.toStdString();

    const struct {
        const char *line;
        const char *error;
    } bad[] = {
        {"turno;Tarde;14:00;25:00;1-5;", "Linha 4: Hora invalida (HH:MM): 25:00"},
        {"turno;Tarde;14:00;22:00;1-8;", "Linha 4: Dias invalidos (de 1 a 7, segunda = 1; por exemplo 1-5): 1-8"},
        {"turno;Tarde;14:00;22:00;1-5;15:00", "Linha 4: Pausas invalidas (HH:MM-HH:MM, separadas por virgula): 15:00"},
        {"turno;Tarde;14:00;22:00", "Linha 4: esperado turno;NOME;INICIO;FIM;DIAS;PAUSAS"},
        {"turno;Tarde;14:00;22:00;1-5;23:00-23:30", "Linha 4: Pausa 23:00-23:30 fora do turno Tarde (14:00 a 22:00)"},
        {"folga;31/02/2024", "Linha 4: esperado folga;DD/MM/AAAA"},
        {"pausa;12:00-13:00", "Linha 4: tipo desconhecido (turno ou folga): pausa"},
        // Each line is right; together they overlap.
        {"turno;Tarde;13:00;22:00;1-5;", "Turnos sobrepostos: Manha e Tarde"},
    };
    for (const auto &b : bad) {
        // The blank third line still counts.
        const QString text = QStringLiteral("tipo;nome;inicio;fim;dias;pausas\nturno;Manha;06:00;14:00;1-5;\n\n")
                             + QString::fromUtf8(b.line) + QLatin1Char('\n');
        // Clearing the error first means the message compared is the one from this parse, not one
        // left over from the last case.
        error.clear();
        EXPECT_FALSE(parseCalendarCsv(text, &error)) << b.line;
        EXPECT_EQ(error, QString::fromUtf8(b.error)) << b.line;
    }
}

} // namespace
} // namespace qm::oee
