#pragma once
// The settings file: lines of name "=" value. The name is the text before the
// first "="; keys are found without regard to case; other lines stay as they are.

#include <QString>
#include <QStringList>
#include <optional>

namespace qm {

class Operator;

namespace settings {

// The value of the first line whose name equals `key` (any case); nullopt when none.
std::optional<QString> find(const QStringList &lines, const QString &key);
// Empty text when the key has no line.
QString value(const QStringList &lines, const QString &key);
// Replaces the first line of `key` with key=value (the key spelled as given), or
// appends it as the last line.
void set(QStringList &lines, const QString &key, const QString &value);
// Loads the file, sets one key and saves it back; false when loading or saving failed
// (the file is then unchanged).
bool writeKey(const QString &path, const QString &key, const QString &value);
// Whole decimal number, as the settings hold them.
std::optional<qint64> toWholeNumber(const QString &text);

} // namespace settings

inline const QString kE033 = QStringLiteral(
    "Arquivo nao se encontra no diretorio /dados ou esta em uso por outro protrama. E033");

// Writes one key of the settings file; shows E033 on failure.
bool SaveSetting(const QString &path, Operator &op, const QString &value, const QString &name);

} // namespace qm
