// Address and line-setting commands of qm7305-cli: the broadcasts that
// reconfigure the units, and the PC following them.

#include "cli_commands.h"
#include "core/device/line_ops.h"
#include "core/settings/startup.h"
#include "core/station.h"

namespace qm::cli {
namespace {

// Indexed by bits 4–5 of ConfigByte, in the same order as the frames list of line set. For
// example, ConfigByte 0x20 gives (0x20 >> 4) & 3 = 2, which is "8E1".
const char *const kFormats[4] = {"8N2", "8N1", "8E1", "8O1"};

void printLine(Context &c)
{
    // Shows the PC's stored configuration, not a value read back from the units.
    const Config &cfg = c.station.config;
    if (c.json()) {
        printJson(c, QJsonObject{{QStringLiteral("Config"), int(cfg.ConfigByte)},
                                 {QStringLiteral("BaudRate"), cfg.CurrentBaudRate},
                                 {QStringLiteral("Formato"), QString::fromLatin1(kFormats[(cfg.ConfigByte >> 4) & 3])},
                                 {QStringLiteral("HorarioVerao"), (cfg.ConfigByte & 4) != 0}});
        return;
    }
    c.out << "Config: " << cfg.ConfigByte << "  BaudRate: " << cfg.CurrentBaudRate
          << "  Formato: " << kFormats[(cfg.ConfigByte >> 4) & 3]
          << "  Horario Verao: " << ((cfg.ConfigByte & 4) ? "on" : "off") << Qt::endl;
}

const CommandRegistration
    setAddress(QStringLiteral("address set"),
               QStringLiteral("address set NOVO         da o endereco NOVO ao unico servo ligado (confirme com --yes)"),
               [](Context &c) {
                   if (c.args.size() != 1)
                       return c.badUsage();
                   // The command needs a machine selected, as the window does; the frame goes to all units.
                   if (c.station.machines.count() < 2) {
                       c.err << "A lista de maquinas nao tem maquina" << Qt::endl;
                       return false;
                   }
                   // Address 1 is selected only to satisfy the selection requirement; the address
                   // frame itself reaches every unit.
                   if (!selectAddress(c, QStringLiteral("1")))
                       return false;
                   // Putting the new address at the front makes it the first input Button12Click
                   // receives.
                   c.op.inputs.prepend(c.args[0]);
                   return Button12Click(c.station);
               });

const CommandRegistration setLine(
    QStringLiteral("line set"),
    QStringLiteral("line set [--baud 9600|19200] [--frame 8N2|8N1|8E1|8O1] [--dst on|off]  reconfigura todos os "
                   "servos e a porta (confirme com --yes)"),
    [](Context &c) {
        std::optional<int> baud, format;
        std::optional<bool> dst;
        const QStringList frames{"8N2", "8N1", "8E1", "8O1"};
        const QString b = c.value(QStringLiteral("baud")), f = c.value(QStringLiteral("frame")),
                      d = c.value(QStringLiteral("dst"));
        // Positional arguments are rejected, and at least one of --baud, --frame or --dst is
        // required.
        if (!c.args.isEmpty() || (b.isEmpty() && f.isEmpty() && d.isEmpty()))
            return c.badUsage();
        if (!b.isEmpty()) {
            if (b != QLatin1String("9600") && b != QLatin1String("19200"))
                return c.badUsage();
            baud = b.toInt();
        }
        if (!f.isEmpty()) {
            if (!frames.contains(f))
                return c.badUsage();
            // The index in frames matches kFormats, so it compares directly with bits 4–5 of
            // ConfigByte.
            format = int(frames.indexOf(f));
        }
        if (!d.isEmpty()) {
            if (d != QLatin1String("on") && d != QLatin1String("off"))
                return c.badUsage();
            dst = d == QLatin1String("on");
        }
        Station &s = c.station;
        bool ok = true;
        // Each setting is sent only when it differs from the current one, and a failure stops the
        // later steps. For example, with 9600 current, --baud 9600 sends nothing.
        if (ok && baud && *baud != s.config.CurrentBaudRate)
            ok = ComComboBaudChange(s, *baud == 19200 ? kBaudEntry19200 : kBaudEntry9600);
        if (ok && format && *format != ((s.config.ConfigByte >> 4) & 3)) {
            // Maps format index to handler: 8N2 to RadioButton1, 8N1 to RadioButton4, 8E1 to
            // RadioButton3, 8O1 to RadioButton2.
            static bool (*const handlers[4])(Station &) = {RadioButton1MouseDown, RadioButton4MouseDown,
                                                           RadioButton3MouseDown, RadioButton2MouseDown};
            ok = handlers[*format](s);
        }
        // Called only when the wanted state differs from bit 2, so a single call changes it.
        if (ok && dst && *dst != ((s.config.ConfigByte & 4) != 0))
            ok = CheckBox1MouseDown(s);
        // The configuration is printed even after a failure, showing which settings took effect.
        printLine(c);
        return ok;
    },
    {valueOption(QStringLiteral("baud"), QStringLiteral("BAUD")),
     valueOption(QStringLiteral("frame"), QStringLiteral("FORMATO")),
     valueOption(QStringLiteral("dst"), QStringLiteral("on|off"))},
    Prints::Data);

const CommandRegistration showLine(
    QStringLiteral("line show"), QStringLiteral("line show [--format json]  mostra a configuracao da linha (Config)"),
    [](Context &c) {
        if (!c.args.isEmpty())
            return c.badUsage();
        printLine(c);
        return true;
    },
    {}, Prints::Data);

} // namespace
} // namespace qm::cli
