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
    int units = 4;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        bool ok = false;
        if (args[i] == QLatin1String("--units") && i + 1 < args.size())
            units = args[++i].toInt(&ok);
        if (!ok || units < 1 || units > 247) {
            err << "Uso: qm7305-sim [--units N]   (1 a 247 unidades)" << Qt::endl;
            return 2;
        }
    }
    qm::sim::SimNetwork network(units);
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
