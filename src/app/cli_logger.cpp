// Data-logger commands of qm7305-cli.

#include "cli_commands.h"
#include "core/device/logger_ops.h"

namespace qm::cli {
namespace {

const CommandRegistration
    loggerSize(QStringLiteral("logger size"),
               QStringLiteral("logger size ENDERECO  bytes e eventos livres no datalogger"),
               [](Context &c) { return c.args.size() == 1 && selectAddress(c, c.args[0]) && Button4Click(c.station); });

const CommandRegistration loggerClear(
    QStringLiteral("logger clear"),
    QStringLiteral("logger clear ENDERECO apaga o datalogger (0 = todas as unidades; confirme com --yes)"),
    [](Context &c) { return c.args.size() == 1 && selectAddress(c, c.args[0]) && btRstDataLoggerClick(c.station); });

} // namespace
} // namespace qm::cli
