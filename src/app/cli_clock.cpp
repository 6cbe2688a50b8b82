// Clock commands of qm7305-cli.

#include "cli_commands.h"
#include "core/device/clock_ops.h"

namespace qm::cli {
namespace {

const CommandRegistration setClock(
    QStringLiteral("clock set"), QStringLiteral("clock set ENDERECO    acerta o relogio da unidade (0 = todas)"),
    [](Context &c) { return c.args.size() == 1 && selectAddress(c, c.args[0]) && Button1Click(c.station); });

const CommandRegistration readClock(
    QStringLiteral("clock read"), QStringLiteral("clock read ENDERECO   le o relogio da unidade"),
    [](Context &c) { return c.args.size() == 1 && selectAddress(c, c.args[0]) && Button10Click(c.station); });

} // namespace
} // namespace qm::cli
