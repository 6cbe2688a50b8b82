#pragma once
// The command table of qm7305-cli. Each group of commands lives in its own file
// and registers itself with a static CommandRegistration.

#include "cli_operator.h"

#include <QStringList>
#include <QTextStream>
#include <functional>
#include <map>

namespace qm {
class Station;
}

namespace qm::cli {

struct Context {
    Station &station;
    CliOperator &op;
    QTextStream &out;
    QStringList args; // the words after the command's name
    // An exit code other than 1 for a command that did not succeed (0: the default).
    int exitCode = 0;
};

using Command = std::function<bool(Context &)>;

struct CommandInfo {
    Command run;
    QString usage; // one line for the help text
};

std::map<QString, CommandInfo> &commandTable();

struct CommandRegistration {
    CommandRegistration(const QString &name, const QString &usage, Command run)
    {
        commandTable()[name] = CommandInfo{std::move(run), usage};
    }
};

// Selects one machine-list entry as a click in the list would; prints why not.
bool selectAddress(Context &c, const QString &text);
// Selects several entries ("1,2,5") as a multiple selection in the list would.
bool selectAddresses(Context &c, const QString &list);

} // namespace qm::cli
