#pragma once
// The one CSV format of every listing, the way a spreadsheet of a Brazilian
// plant opens it by a double click: ";" between fields, decimal comma, UTF-8
// with a byte-order mark, CRLF line ends, and a field that holds ";", a quote
// or a line break in quotes (quotes inside doubled). A cell that begins with
// =, +, -, @, a tab or CR gets a leading ' so that it opens as text, not as a
// formula; a negative number stays as it is.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace qm {

inline const QByteArray kCsvBom = QByteArrayLiteral("\xEF\xBB\xBF");

// One field, quoted when it has to be, with the leading ' of a formula-like text.
QString csvField(const QString &text);
// One record with its CRLF.
QString csvLine(const QStringList &cells);
// A number with `decimals` places and a decimal comma, no group separator.
QString csvNumber(double value, int decimals);

enum class CsvBom { With, Without };
// A whole document: the header, then the rows. A file carries the mark;
// standard output leaves it out, so that a pipe reads plain UTF-8.
QByteArray csvDocument(const QStringList &header, const std::vector<QStringList> &rows, CsvBom bom = CsvBom::With);

} // namespace qm
