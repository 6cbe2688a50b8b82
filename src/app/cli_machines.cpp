// Machine list commands of qm7305-cli: the same editing as the window's
// "Nova Maquina", "Alterar" and "Apagar Maq".

#include "cli_commands.h"
#include "core/settings/machine_edit.h"
#include "core/station.h"

namespace qm::cli {
namespace {

// The entry an edit acts on, as a click in the list would focus it.
bool focus(Context &c, const QString &text)
{
    bool ok = false;
    const int addr = text.toInt(&ok);
    if (!ok || addr < 0 || addr >= c.station.machines.count()) {
        c.err << "Endereco " << text << " nao esta na lista de maquinas" << Qt::endl;
        return false;
    }
    c.station.machines.setCurrentItem(addr);
    return true;
}

const CommandRegistration listMachines(
    QStringLiteral("machines list"),
    QStringLiteral("machines list [--format json]  lista as maquinas (endereco e nome)"),
    [](Context &c) {
        if (!c.args.isEmpty())
            return c.badUsage();
        const QStringList &names = c.station.machines.names();
        if (c.json()) {
            QJsonArray list;
            for (int i = 0; i < names.size(); ++i)
                list.append(QJsonObject{{QStringLiteral("endereco"), i}, {QStringLiteral("maquina"), names[i]}});
            printJson(c, list);
            return true;
        }
        for (int i = 0; i < names.size(); ++i)
            c.out << i << '\t' << names[i] << Qt::endl;
        return true;
    },
    {}, Prints::Data);

const CommandRegistration
    addMachine(QStringLiteral("machines add"),
               QStringLiteral("machines add NOME...   acrescenta uma maquina no proximo endereco"), [](Context &c) {
                   if (c.args.isEmpty())
                       return c.badUsage();
                   c.op.inputs.prepend(c.args.join(QLatin1Char(' ')));
                   const bool ok = btAddMaqClick(c.station);
                   if (ok)
                       c.out << c.station.machines.count() - 1 << '\t' << c.station.machines.names().last() << Qt::endl;
                   return ok;
               });

const CommandRegistration renameMachine(QStringLiteral("machines rename"),
                                        QStringLiteral("machines rename ENDERECO NOME...  troca o nome da maquina"),
                                        [](Context &c) {
                                            if (c.args.size() < 2)
                                                return c.badUsage();
                                            if (!focus(c, c.args[0]))
                                                return false;
                                            c.op.inputs.prepend(c.args.mid(1).join(QLatin1Char(' ')));
                                            return btAlterarClick(c.station);
                                        });

const CommandRegistration
    removeMachine(QStringLiteral("machines remove"),
                  QStringLiteral("machines remove ENDERECO        retira a maquina da lista e da tabela Geral"),
                  [](Context &c) {
                      if (c.args.size() != 1)
                          return c.badUsage();
                      if (!focus(c, c.args[0]))
                          return false;
                      // Naming the entry on the command line is the confirmation.
                      const bool yes = c.op.assumeYes;
                      c.op.assumeYes = true;
                      const bool ok = btApagaMaqClick(c.station);
                      c.op.assumeYes = yes;
                      return ok;
                  });

} // namespace
} // namespace qm::cli
