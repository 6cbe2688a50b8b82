// Piece counter commands of qm7305-cli.

#include "cli_commands.h"
#include "core/device/counter_ops.h"
#include "core/station.h"

namespace qm::cli {
namespace {

// Takes exactly one word, the address. The unit is selected as a click in the list would select
// it, then the counter update runs. The count is read back from the view's Edit5 field afterwards.
// If either step fails, the command returns false before anything is printed.
const CommandRegistration readCounter(
    QStringLiteral("counter read"),
    QStringLiteral("counter read ENDERECO [--format json]  le o contador de pecas da unidade"),
    [](Context &c) {
        if (c.args.size() != 1)
            return c.badUsage();
        if (!selectAddress(c, c.args[0]) || !btAtualizaPecasClick(c.station))
            return false;
        const QString pieces = c.station.view.text(QStringLiteral("Edit5"));
        // In JSON the address is the given word read as an integer, and the count goes through
        // jsonNumber rather than staying text.
        if (c.json())
            printJson(c, QJsonObject{{QStringLiteral("endereco"), c.args[0].toInt()},
                                     {QStringLiteral("pecas"), jsonNumber(pieces)}});
        else
            c.out << "Pecas: " << pieces << Qt::endl;
        return true;
    },
    {}, Prints::Data);

const CommandRegistration
    setCounter(QStringLiteral("counter set"),
               QStringLiteral("counter set ENDERECO VALOR  altera o contador de pecas (0 = todas as unidades)"),
               [](Context &c) {
                   if (c.args.size() != 2)
                       return c.badUsage();
                   if (!selectAddress(c, c.args[0]))
                       return false;
                   // The value answers the input box the command asks.
                   c.op.inputs.prepend(c.args[1]);
                   // The value was prepended, so it comes ahead of any --input answers and is the
                   // first answer the box opened by Button16Click takes.
                   return Button16Click(c.station);
               });

} // namespace
} // namespace qm::cli
