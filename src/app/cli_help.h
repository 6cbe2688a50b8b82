#pragma once
// The help of qm7305-cli: the general help (--help), each command's own
// (COMMAND --help: synopsis, what it does, its words and options, an example)
// and the manual page's sections made from the same texts.

#include "cli_commands.h"

#include <QString>
#include <utility>
#include <vector>

namespace qm::cli {

// `init`, which runs before any station exists: not in the command table.
const CommandInfo &initCommand();
// Every command, init first, then the table's order.
std::vector<std::pair<QString, const CommandInfo *>> allCommands();

struct CommandDoc {
    QString example; // one command line, after "qm7305-cli"
    QString notes;   // more than the summary says; may be empty
};
// The documentation of `name`; nullptr when it has none.
const CommandDoc *commandDoc(const QString &name);

QString generalHelp();
QString commandHelp(const QString &name);
// The manual page's sections past the general help, in help2man's include
// form: COMMANDS (one entry per command), FILES, ENVIRONMENT, EXIT STATUS, SEE ALSO.
QString manualSections();

} // namespace qm::cli
