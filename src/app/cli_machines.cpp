// Machine list commands of qm7305-cli: the same editing as the window's
// "Nova Maquina", "Alterar" and "Apagar Maq", and each machine's ideal cycle
// time for the production figures.

#include "cli_commands.h"
#include "core/oee/oee_table.h"
#include "core/settings/machine_edit.h"
#include "core/station.h"
#include "core/store/oee_rows.h"

namespace qm::cli {
namespace {

// The entry an edit acts on, as a click in the list would focus it.
bool focus(Context &c, const QString &text)
{
    // Any index from 0 to count-1 is accepted here, so entry 0 can be focused. A word that is not
    // a number, such as "abc" or an empty string, leaves ok false and is refused with the message.
    bool ok = false;
    const int addr = text.toInt(&ok);
    if (!ok || addr < 0 || addr >= c.station.machines.count()) {
        c.err << "Endereco " << text << " nao esta na lista de maquinas" << Qt::endl;
        return false;
    }
    c.station.machines.setCurrentItem(addr);
    return true;
}

// The line's ideal cycle times; nothing (said) when they cannot be read.
std::optional<std::map<int, double>> idealCyclesOfLine(Context &c)
{
    Station &s = c.station;
    // The event database is opened only when it is not already open, so the commands of one chain
    // share one connection. If the open fails, the caller gets no cycles and the reason has
    // already been printed.
    if (!s.events.isOpen() && !s.events.open(eventDatabasePath(s.config.databasePath, s.dir))) {
        c.err << "Falha ao abrir o banco de dados: " << s.events.lastError() << Qt::endl;
        return std::nullopt;
    }
    OeeTables t(s.events.database());
    auto cycles = t.idealCycles();
    if (!cycles)
        c.err << "Falha ao ler os ciclos ideais: " << t.lastError() << Qt::endl;
    // A failed read is reported here, but the empty optional is still returned, so each caller
    // decides whether to go on.
    return cycles;
}

const CommandRegistration listMachines(
    QStringLiteral("machines list"),
    QStringLiteral("machines list [--format json]  lista as maquinas (endereco, nome e ciclo ideal, se houver)"),
    [](Context &c) {
        if (!c.args.isEmpty())
            return c.badUsage();
        const QStringList &names = c.station.machines.names();
        // The names are listed even when the cycles cannot be read, which is said.
        const auto cycles = idealCyclesOfLine(c);
        // The empty map lives as long as the lambda body, so the reference below stays valid when
        // the cycles could not be read. In that case no machine gets a cycle field.
        const std::map<int, double> none;
        const std::map<int, double> &cycle = cycles ? *cycles : none;
        if (c.json()) {
            QJsonArray list;
            for (int i = 0; i < names.size(); ++i) {
                QJsonObject o{{QStringLiteral("endereco"), i}, {QStringLiteral("maquina"), names[i]}};
                if (const auto it = cycle.find(i); it != cycle.end())
                    o.insert(QStringLiteral("ciclo_ideal_s"), it->second);
                list.append(o);
            }
            printJson(c, list);
            // The list is still printed when the cycles are unreadable, but the command then
            // fails.
            return cycles.has_value();
        }
        for (int i = 0; i < names.size(); ++i) {
            c.out << i << '\t' << names[i];
            if (const auto it = cycle.find(i); it != cycle.end())
                c.out << '\t' << oee::cycleText(it->second);
            c.out << Qt::endl;
        }
        return cycles.has_value();
    },
    {}, Prints::Data);

bool setCycle(Context &c)
{
    // The --line option is applied first; a false result stops the command before anything is read
    // or written.
    if (!useLineOption(c))
        return false;
    Station &s = c.station;
    // The address is not checked for conversion here. A non-number becomes 0 and is refused by the
    // address < 1 test below, as is entry 0 and any entry with an empty name.
    const int address = c.args[0].toInt();
    if (address < 1 || address >= s.machines.count() || s.machines.name(address).isEmpty()) {
        c.err << "Endereco " << c.args[0] << " nao esta na lista de maquinas" << Qt::endl;
        return false;
    }
    // Reading the cycles first confirms that the database opens and the table can be read before
    // anything is written. The result itself is not used.
    if (!idealCyclesOfLine(c))
        return false;
    // Empty is "not set": a zero would make every piece free.
    const std::optional<double> seconds =
        c.isSet(QStringLiteral("clear")) ? std::nullopt : oee::parseCycle(c.args.value(1));
    OeeTables t(s.events.database());
    if (!t.setIdealCycle(address, seconds)) {
        c.err << "Falha ao gravar o ciclo ideal: " << t.lastError() << Qt::endl;
        return false;
    }
    // For example, machine 3 named "Prensa" gives "Prensa (3)".
    const QString who = s.machines.name(address) + QStringLiteral(" (") + QString::number(address) + QLatin1Char(')');
    if (seconds)
        c.err << "Ciclo ideal de " << who << ": " << oee::cycleText(*seconds) << " s por peca" << Qt::endl;
    else
        c.err << "Ciclo ideal de " << who << " apagado" << Qt::endl;
    return true;
}

const CommandRegistration cycleMachine(
    QStringLiteral("machines cycle"),
    QStringLiteral("machines cycle ENDERECO SEGUNDOS|--clear [--line LINHA]  ciclo ideal da maquina, segundos por peca "
                   "(--clear: sem ciclo ideal)"),
    setCycle, {QCommandLineOption(QStringLiteral("clear")), lineOption()});

const CommandRegistration
    addMachine(QStringLiteral("machines add"),
               QStringLiteral("machines add NOME...   acrescenta uma maquina no proximo endereco"), [](Context &c) {
                   if (c.args.isEmpty())
                       return c.badUsage();
                   // The words are joined with spaces, so "machines add Prensa Hidraulica" gives
                   // "Prensa Hidraulica". That text is put at the front of the operator's inputs,
                   // so it is the first answer the add operation takes, ahead of any --input text.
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
                                            // Every word after the address forms the new name,
                                            // given ahead of the other inputs as in "machines
                                            // add".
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
                      // assumeYes is forced on only for this call. It is restored afterwards, so
                      // later commands of a + chain keep the --yes setting the user gave.
                      c.op.assumeYes = true;
                      const bool ok = btApagaMaqClick(c.station);
                      c.op.assumeYes = yes;
                      return ok;
                  });

} // namespace
} // namespace qm::cli
