/*
 * Checks how regionalLocale adapts the system locale and how parseHours reads hours typed by the
 * operator. A C locale gives day/month/year dates and a comma decimal point, while any other
 * locale keeps its own formats.
 */
#include "core/common/regional.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(Regional, ACOrPosixSystemWritesBrazilianDates)
{
    const QDateTime t(QDate(2017, 3, 7), QTime(8, 15, 42));
    const QLocale c = regionalLocale(QLocale::c());
    EXPECT_EQ(c.toString(t.date(), QLocale::ShortFormat) + " " + c.toString(t.time(), regionalTimeFormat(c)),
              "07/03/2017 08:15:42");
    EXPECT_EQ(c.decimalPoint(), ",");

    // Any other system locale keeps its own formats.
    const QLocale us = regionalLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(us.language(), QLocale::English);
    EXPECT_EQ(us.decimalPoint(), ".");
}

TEST(Regional, HoursTakeACommaOrAPointAndNoGroups)
{
    // A single point or comma is always the decimal mark, so "1.500" is 1.5 and not 1500. Two
    // separators, an exponent or an inner blank give nullopt, and outer blanks are trimmed.
    const struct {
        const char *text;
        std::optional<double> hours;
    } cases[] = {
        {"0.009", 0.009}, {"0,009", 0.009}, {"1.500", 1.5},   {"1,500", 1.5},     {"250", 250.0},
        {" 12,5 ", 12.5}, {",5", 0.5},      {"3.", 3.0},      {"1.500,5", std::nullopt}, {"1.000.000", std::nullopt},
        {"", std::nullopt}, {"abc", std::nullopt}, {"1e3", std::nullopt}, {"1 500", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parseHours(QString::fromLatin1(c.text)), c.hours) << c.text;
}

} // namespace
} // namespace qm
