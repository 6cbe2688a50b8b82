// A listing opens in a spreadsheet as written: a text that looks like a
// formula shows as text, a figure the program writes stays a number.

#include "core/common/csv.h"

#include <gtest/gtest.h>

namespace qm::test {
namespace {

TEST(Csv, FormulaLikeCellsOpenAsTextAndFiguresStayNumbers)
{
    // Each case pairs a cell with the field csvField must give: a cell starting with =, +, -, @,
    // tab or carriage return gains a leading apostrophe, while a minus before a figure such as
    // -239,5, -12 or -1:30 does not, and an empty cell stays empty.
    struct Case {
        QString cell, field;
    } cases[] = {
        {QStringLiteral("=HYPERLINK(\"http://x\")"), QStringLiteral("\"'=HYPERLINK(\"\"http://x\"\")\"")},
        {QStringLiteral("+55 11 4000"), QStringLiteral("'+55 11 4000")},
        {QStringLiteral("-2+3"), QStringLiteral("'-2+3")},
        {QStringLiteral("- correia solta"), QStringLiteral("'- correia solta")},
        {QStringLiteral("-"), QStringLiteral("'-")},
        {QStringLiteral("@SUM(A1)"), QStringLiteral("'@SUM(A1)")},
        {QStringLiteral("\tPrensa"), QStringLiteral("'\tPrensa")},
        {QStringLiteral("\r=1;2"), QStringLiteral("\"'\r=1;2\"")},
        {QStringLiteral("-239,5"), QStringLiteral("-239,5")},
        {QStringLiteral("-239.5"), QStringLiteral("-239.5")},
        {QStringLiteral("-1:30"), QStringLiteral("-1:30")},
        {QStringLiteral("-50,00"), QStringLiteral("-50,00")},
        {QStringLiteral("-12"), QStringLiteral("-12")},
        {QStringLiteral("1:30"), QStringLiteral("1:30")},
        {QStringLiteral("Prensa = 1"), QStringLiteral("Prensa = 1")},
        {QString(), QString()},
    };
    // The apostrophe goes in before quoting: "\r=1;2" becomes '\r=1;2 and is then wrapped in
    // double quotes, and the hyperlink case also has its inner quotes doubled.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cell.toStdString());
        EXPECT_EQ(csvField(c.cell), c.field);
    }
    // csvLine applies the same rule to each cell, joins them with semicolons and ends the line
    // with CR LF, so =1+1 is prefixed while -0:35 is left as a figure.
    EXPECT_EQ(csvLine({QStringLiteral("1"), QStringLiteral("=1+1"), QStringLiteral("-0:35")}),
              QStringLiteral("1;'=1+1;-0:35\r\n"));
}

} // namespace
} // namespace qm::test
