// Address and line-setting commands of qm7305-cli: the broadcasts that
// reconfigure the units, and the PC following them.

#include "cli_commands.h"
#include "core/device/line_ops.h"
#include "core/settings/startup.h"
#include "core/station.h"

namespace qm::cli {
namespace {

const char *const kFormats[4] = {"8N2", "8N1", "8E1", "8O1"};

void printLine(Context &c)
{
    const Config &cfg = c.station.config;
    c.out << "Config: " << cfg.ConfigByte << "  BaudRate: " << cfg.CurrentBaudRate
          << "  Formato: " << kFormats[(cfg.ConfigByte >> 4) & 3]
          << "  Horario Verao: " << ((cfg.ConfigByte & 4) ? "on" : "off") << Qt::endl;
}

const CommandRegistration setAddress(
    QStringLiteral("address set"),
    QStringLiteral("address set NOVO         da o endereco NOVO ao unico servo ligado (confirme com --yes)"),
    [](Context &c) {
        if (c.args.size() != 1)
            return false;
        // The command needs a machine selected, as the window does; the frame goes to all units.
        if (c.station.machines.count() < 2) {
            c.out << "A lista de maquinas nao tem maquina" << Qt::endl;
            return false;
        }
        if (!selectAddress(c, QStringLiteral("1")))
            return false;
        c.op.inputs.prepend(c.args[0]);
        return Button12Click(c.station);
    });

const CommandRegistration setLine(
    QStringLiteral("line set"),
    QStringLiteral("line set [--baud 9600|19200] [--format 8N2|8N1|8E1|8O1] [--dst on|off]  reconfigura todos os "
                   "servos e a porta (confirme com --yes)"),
    [](Context &c) {
        std::optional<int> baud, format;
        std::optional<bool> dst;
        for (int i = 0; i + 1 < c.args.size(); i += 2) {
            const QString &opt = c.args[i], &v = c.args[i + 1];
            if (opt == QLatin1String("--baud") && (v == QLatin1String("9600") || v == QLatin1String("19200")))
                baud = v.toInt();
            else if (opt == QLatin1String("--format") && QStringList({"8N2", "8N1", "8E1", "8O1"}).contains(v))
                format = int(QStringList({"8N2", "8N1", "8E1", "8O1"}).indexOf(v));
            else if (opt == QLatin1String("--dst") && (v == QLatin1String("on") || v == QLatin1String("off")))
                dst = v == QLatin1String("on");
            else
                return false;
        }
        if (c.args.size() % 2 != 0 || (!baud && !format && !dst))
            return false;
        Station &s = c.station;
        bool ok = true;
        if (ok && baud && *baud != s.config.CurrentBaudRate)
            ok = ComComboBaudChange(s, *baud == 19200 ? kBaudEntry19200 : kBaudEntry9600);
        if (ok && format && *format != ((s.config.ConfigByte >> 4) & 3)) {
            static bool (*const handlers[4])(Station &) = {RadioButton1MouseDown, RadioButton4MouseDown,
                                                           RadioButton3MouseDown, RadioButton2MouseDown};
            ok = handlers[*format](s);
        }
        if (ok && dst && *dst != ((s.config.ConfigByte & 4) != 0))
            ok = CheckBox1MouseDown(s);
        printLine(c);
        return ok;
    });

const CommandRegistration showLine(QStringLiteral("line show"),
                                   QStringLiteral("line show                mostra a configuracao da linha (Config)"),
                                   [](Context &c) {
                                       if (!c.args.isEmpty())
                                           return false;
                                       printLine(c);
                                       return true;
                                   });

} // namespace
} // namespace qm::cli
