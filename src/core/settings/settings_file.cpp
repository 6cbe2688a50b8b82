/*
 * Reads and edits the name=value lines of the settings file in memory. writeKey loads the whole
 * file, changes one line through set and writes every line back, and SaveSetting adds the E033
 * message when that fails. indexOf is the one lookup behind find and set, so both act on the same
 * first matching line.
 */
#include "core/settings/settings_file.h"

#include "core/common/operator.h"
#include "core/common/text_file.h"

namespace qm::settings {

namespace {
int indexOf(const QStringList &lines, const QString &key)
{
    for (int i = 0; i < lines.size(); ++i) {
        // A line without "=" is never matched, and the whole name is compared, so the key "Config"
        // does not match "ConfigX=1".
        const int eq = int(lines[i].indexOf(QLatin1Char('=')));
        if (eq >= 0 && QStringView(lines[i]).left(eq).compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}
} // namespace

std::optional<QString> find(const QStringList &lines, const QString &key)
{
    const int i = indexOf(lines, key);
    if (i < 0)
        return std::nullopt;
    return lines[i].mid(lines[i].indexOf(QLatin1Char('=')) + 1);
}

QString value(const QStringList &lines, const QString &key) { return find(lines, key).value_or(QString()); }

void set(QStringList &lines, const QString &key, const QString &value)
{
    const QString line = key + QLatin1Char('=') + value;
    const int i = indexOf(lines, key);
    if (i < 0)
        lines.append(line);
    else
        lines[i] = line;
}

bool writeKey(const QString &path, const QString &key, const QString &value)
{
    auto lines = readTextLines(path);
    if (!lines)
        return false;
    set(*lines, key, value);
    return writeTextLines(path, *lines);
}

std::optional<qint64> toWholeNumber(const QString &text)
{
    bool ok = false;
    // Base 10 with trimming takes " 42 " but rejects "1.5", "0x10" and empty text.
    const qint64 v = text.trimmed().toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return v;
}

} // namespace qm::settings

namespace qm {

bool SaveSetting(const QString &path, Operator &op, const QString &value, const QString &name)
{
    if (settings::writeKey(path, name, value))
        return true;
    op.message(kE033);
    return false;
}

} // namespace qm
