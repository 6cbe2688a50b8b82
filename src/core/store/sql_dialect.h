#pragma once
// The one place where the two databases the program speaks to differ: SQLite,
// the embedded default of a single PC, and PostgreSQL, a plant's central
// database. Everything else in the store is plain SQL both run alike.

#include <QString>

namespace qm {

enum class Dialect { SQLite, PostgreSQL };

namespace sqlDialect {

// The schema script with each ${NAME} filled in for the dialect.
QString schema(Dialect d, const QString &script);

// `DataLin` as a sortable text yyyyMMdd, NULL unless it is a real calendar date
// written dd/MM/yyyy. The same text stands in the schema's index: a database
// uses an expression index only for the identical expression.
QString dataLinKey(Dialect d);

// True (non-zero) when `column` holds a byte string, false when it is NULL or
// holds anything else (SQLite keeps any type in any column).
QString holdsBytes(Dialect d, const QString &column);

// One row with the number of tables named by the one bound value.
QString tableCount(Dialect d);

// A column's name as the tables spell it: PostgreSQL hands names back folded
// to lower case, and grids and CSV headers show the schema's own names.
QString columnName(const QString &reported);

} // namespace sqlDialect
} // namespace qm
