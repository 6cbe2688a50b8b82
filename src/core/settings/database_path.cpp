/*
 * Changes where the event table lives, and empties the communication log. setDatabasePath checks
 * the path, writes it to the settings key `Caminho`, then reopens the event table and, if its file
 * differs, the tables' database with its line machines and machine table. Button13Click shows the
 * current path, asks the operator for a new one and passes the answer to setDatabasePath.
 * Button15Click truncates the log file after an OK.
 */
#include "core/settings/database_path.h"

#include "core/common/text_file.h"
#include "core/settings/line_choice.h"
#include "core/settings/settings_file.h"
#include "core/station.h"

#include <QFile>

namespace qm {

PathChange setDatabasePath(Station &s, const QString &path)
{
    // Refused before the settings file or any status line could keep it.
    if (const QString refusal = Database::pathRefusal(path); !refusal.isEmpty()) {
        s.op.message(refusal);
        return PathChange::Kept;
    }
    // The settings file must be readable before its key is written; the lines themselves are not
    // used here.
    const auto lines = readTextLines(s.dir.settingsPath());
    if (!lines || !settings::writeKey(s.dir.settingsPath(), QStringLiteral("Caminho"), path)) {
        s.op.message(kE014);
        return PathChange::Kept;
    }
    // From here on the new path is saved, so any later failure reports ChangedNotOpened rather
    // than Kept.
    s.config.databasePath = path;
    s.view.setText(kLabel2, kPathLabelNew);
    s.view.setText(kEdit2, path);
    s.events.close();
    if (!s.events.open(eventDatabasePath(path, s.dir))) {
        s.op.message(kE015);
        return PathChange::ChangedNotOpened;
    }
    // A server holds the machines, faults and maintenance tables too: they
    // follow the path to it, and back to the working directory's file.
    const QString tables = tablesDatabasePath(path, s.dir);
    // The tables' connection is closed and reopened only when its file changes, so a path that
    // keeps the tables' file leaves that connection as it is.
    if (s.db.path() != tables) {
        s.db.close();
        if (!s.db.open(tables) || !seedLineMachines(s) || !s.db.openMachineTable()) {
            s.op.message(kE015);
            return PathChange::ChangedNotOpened;
        }
    }
    return PathChange::Changed;
}

PathChange Button13Click(Station &s)
{
    s.view.setText(kEdit1, Database::displayPath(eventDatabasePath(s.config.databasePath, s.dir)));
    s.view.setText(kLabel1, kPathLabel1);
    s.view.setText(kEdit2, QString());
    if (s.op.question(kPathQuestion, Buttons::OkCancel) != Answer::Ok)
        return PathChange::Kept;
    const auto lines = readTextLines(s.dir.settingsPath());
    if (!lines) {
        s.op.message(kE014);
        return PathChange::Kept;
    }
    s.view.setText(kLabel2, kPathLabelOld);
    s.view.setText(kEdit2, Database::displayPath(settings::value(*lines, QStringLiteral("Caminho"))));
    const auto answer = s.op.input(kPathCaption, kPathPrompt, QString());
    // A cancelled dialog (nullopt) and an empty answer both keep the old path and show W037.
    if (!answer || answer->isEmpty()) {
        s.op.message(kW037);
        return PathChange::Kept;
    }
    return setDatabasePath(s, *answer);
}

bool Button15Click(Station &s)
{
    if (s.op.question(kLogClearQuestion, Buttons::OkCancel, DefaultButton::Abandon) != Answer::Ok)
        return false;
    QFile f(s.dir.logPath());
    // Truncate empties an existing log, and WriteOnly creates a missing one.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        s.op.error(s.dir.logPath() + QStringLiteral(": ") + f.errorString());
        return false;
    }
    f.close();
    return true;
}

} // namespace qm
