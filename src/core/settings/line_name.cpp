#include "core/settings/line_name.h"

#include "core/common/text_file.h"
#include "core/settings/line_choice.h"
#include "core/settings/settings_file.h"
#include "core/station.h"
#include "core/store/tables.h"

#include <QSqlError>
#include <memory>
#include <vector>

namespace qm {

namespace {

bool validName(const QString &name)
{
    if (name.size() > 40 || name != name.trimmed())
        return false;
    return std::none_of(name.cbegin(), name.cend(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

} // namespace

std::optional<QString> savedLineName(Station &s)
{
    const auto lines = readTextLines(s.dir.settingsPath());
    if (!lines)
        return std::nullopt;
    // Never a null text: it is bound as a value, and a null binds as SQL NULL.
    const QString name = settings::value(*lines, kLineKey).trimmed();
    return name.isNull() ? QStringLiteral("") : name;
}

bool setLineName(Station &s, const QString &name, QString *error)
{
    if (!validName(name)) {
        *error = kLineNameInvalid;
        return false;
    }
    const auto old = savedLineName(s);
    if (!old) {
        *error = QStringLiteral("Falha ao ler ") + s.dir.settingsPath();
        return false;
    }
    // The line's own files: its rows go with its name. Each file once.
    std::vector<std::unique_ptr<Database>> files;
    for (const QString &path : {tablesDatabasePath(s.config.databasePath, s.dir),
                                eventDatabasePath(s.config.databasePath, s.dir)}) {
        if (Database::isServerPath(path) || *old == name
            || std::any_of(files.cbegin(), files.cend(), [&](const auto &f) { return f->path() == path; }))
            continue;
        auto db = std::make_unique<Database>();
        if (!db->open(path) || !db->connection().transaction()) {
            *error = QStringLiteral("Falha ao abrir %1: %2").arg(path, db->lastError());
            return false;
        }
        if (!renameLineRows(*db, *old, name, error)) {
            db->connection().rollback();
            return false;
        }
        files.push_back(std::move(db));
    }
    // The name is saved while the rows' moves wait: one without the other
    // would hide the line's history from it.
    if (!settings::writeKey(s.dir.settingsPath(), kLineKey, name)) {
        *error = QStringLiteral("Falha ao gravar ") + s.dir.settingsPath();
        for (auto &f : files)
            f->connection().rollback();
        return false;
    }
    for (auto &f : files) {
        if (!f->connection().commit()) {
            *error = QStringLiteral("Falha ao gravar %1: %2").arg(f->path(), f->connection().lastError().text());
            f->connection().rollback();
            settings::writeKey(s.dir.settingsPath(), kLineKey, *old);
            return false;
        }
    }
    // The station's own connections see the moved rows at their next read.
    s.setLine(name);
    return true;
}

bool showLine(Station &s, const QString &line, QString *error)
{
    if (!s.db.isOpen() && !s.db.open(tablesDatabasePath(s.config.databasePath, s.dir))) {
        *error = s.db.lastError();
        return false;
    }
    if (chooseLine(s, line, savedLineName(s).value_or(QString())))
        return true;
    *error = QStringLiteral("Falha ao ler as maquinas da linha ") + line;
    return false;
}

} // namespace qm
