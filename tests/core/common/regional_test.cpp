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

} // namespace
} // namespace qm
