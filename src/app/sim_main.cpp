// qm7305-sim: a network of simulated QM-7305 units on a pseudo-terminal.

#include "sim/pty_server.h"
#include "sim/sim_network.h"

#include <QCoreApplication>
#include <QTextStream>
#include <atomic>
#include <csignal>

namespace {
std::atomic<bool> stopRequested{false};
void onSignal(int) { stopRequested = true; }
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const char *usage = "Uso: qm7305-sim [--units N] [--fault ENDERECO=FALHA ...]\n"
                        "  N: 1 a 247 unidades (padrao 4)\n"
                        "  FALHA: silent | badcrc | short:BYTES | slow:MS | wdt:ESTADO\n"
                        "  (wdt:ESTADO fixa o registro de falhas 18: 1 contador, 2 horimetro, 3 ambos)\n";
    int units = 4;
    QList<std::pair<int, QString>> faults;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        bool ok = false;
        if (args[i] == QLatin1String("--units") && i + 1 < args.size()) {
            units = args[++i].toInt(&ok);
            ok = ok && units >= 1 && units <= 247;
        } else if (args[i] == QLatin1String("--fault") && i + 1 < args.size()) {
            const QStringList parts = args[++i].split(QLatin1Char('='));
            const int addr = parts.value(0).toInt(&ok);
            ok = ok && parts.size() == 2;
            faults << std::pair{addr, parts.value(1)};
        }
        if (!ok) {
            err << usage;
            return 2;
        }
    }
    qm::sim::SimNetwork network(units);
    network.prepareDemo();
    for (const auto &[addr, fault] : faults) {
        qm::sim::SimUnit *u = network.unit(uint8_t(addr));
        const QString kind = fault.section(QLatin1Char(':'), 0, 0);
        const int value = fault.section(QLatin1Char(':'), 1).toInt();
        if (!u || !(kind == QLatin1String("silent") || kind == QLatin1String("badcrc")
                    || kind == QLatin1String("short") || kind == QLatin1String("slow")
                    || kind == QLatin1String("wdt"))) {
            err << "Falha desconhecida ou unidade inexistente: " << addr << '=' << fault << Qt::endl << usage;
            return 2;
        }
        if (kind == QLatin1String("silent"))
            u->faults.silent = true;
        else if (kind == QLatin1String("badcrc"))
            u->faults.badCrc = true;
        else if (kind == QLatin1String("wdt"))
            u->forcedFaultState = uint16_t(value);
        else if (kind == QLatin1String("short"))
            u->faults.shortReply = value;
        else
            u->faults.extraDelayUs = int64_t(value) * 1000;
    }
    qm::sim::PtyServer server(network);
    QString error;
    if (!server.start(&error)) {
        err << "Nao foi possivel criar o pseudo-terminal: " << error << Qt::endl;
        return 1;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    out << server.devicePath() << Qt::endl;
    server.run([] { return stopRequested.load(); });
    return 0;
}
