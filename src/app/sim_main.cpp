// qm7305-sim: a network of simulated QM-7305 units on a pseudo-terminal.

#include "sim/sim_network.h"
#include "sim/sim_state.h"

#include <QCoreApplication>
#include <QTextStream>
#include <optional>

#ifdef Q_OS_UNIX
#include "core/device/registers.h"
#include "sim/pty_server.h"

#include <QElapsedTimer>
#include <atomic>
#include <csignal>

namespace {
std::atomic<bool> stopRequested{false};
std::atomic<bool> toggleRequested{false};
void onSignal(int) { stopRequested = true; }
void onToggle(int) { toggleRequested = true; }
} // namespace
#endif

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
#ifndef Q_OS_UNIX
    Q_UNUSED(out);
    err << "qm7305-sim serve as unidades num pseudo-terminal, que so existe no Linux. "
           "Neste sistema use a porta SIM do qm7305 e do qm7305-cli (--simulate N, --port SIM)."
        << Qt::endl;
    return 1;
#else
    const char *usage = "Uso: qm7305-sim [--units N] [--fault ENDERECO=FALHA ...] [--link CAMINHO]\n"
                        "                [--pull-at ENDERECO [--back-after MS]]\n"
                        "                [--turnaround 00|FF] [--noise PORCENTO] [--state ARQUIVO]\n"
                        "  N: 1 a 247 unidades (padrao 4)\n"
                        "  FALHA: silent | badcrc | short:BYTES | slow:MS | wdt:ESTADO | late:MS[@REGISTRO]\n"
                        "         | turn:00 | turn:FF\n"
                        "  (wdt:ESTADO fixa o registro de falhas 18: 1 contador, 2 horimetro, 3 ambos)\n"
                        "  (late:MS responde uma vez MS ms atrasada a leitura de um bloco do datalogger:\n"
                        "   o primeiro, ou o que comeca em REGISTRO)\n"
                        "  (turn:BYTE poe o byte na linha antes de cada resposta da unidade)\n"
                        "  --turnaround: o conversor poe o byte na linha antes de cada resposta\n"
                        "  --noise: rajadas de bytes aleatorios entre os quadros, antes de PORCENTO\n"
                        "    por cento das respostas\n"
                        "  --link: um link simbolico em CAMINHO leva ao pseudo-terminal atual (como\n"
                        "    /dev/serial/by-id leva ao conversor)\n"
                        "  --pull-at: o pseudo-terminal e retirado quando a unidade ENDERECO recebe o\n"
                        "    primeiro pedido do datalogger, e devolvido MS ms depois (padrao 2000)\n"
                        "  --state: as unidades voltam como estavam em ARQUIVO (o tempo desde entao traz\n"
                        "    novos eventos) e sao gravadas nele a cada mudanca e ao terminar\n"
                        "  SIGUSR1 retira o pseudo-terminal, ou o devolve quando retirado\n";
    int units = 4;
    int pullAt = 0;
    int backAfterMs = 2000;
    QString link;
    QString statePath;
    std::optional<uint8_t> turnaround;
    int noisePercent = 0;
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
        } else if (args[i] == QLatin1String("--link") && i + 1 < args.size()) {
            link = args[++i];
            ok = !link.isEmpty();
        } else if (args[i] == QLatin1String("--pull-at") && i + 1 < args.size()) {
            pullAt = args[++i].toInt(&ok);
            ok = ok && pullAt >= 1 && pullAt <= 247;
        } else if (args[i] == QLatin1String("--turnaround") && i + 1 < args.size()) {
            const QString b = args[++i].toUpper();
            ok = b == QLatin1String("00") || b == QLatin1String("FF");
            turnaround = uint8_t(b.toUInt(nullptr, 16));
        } else if (args[i] == QLatin1String("--noise") && i + 1 < args.size()) {
            noisePercent = args[++i].toInt(&ok);
            ok = ok && noisePercent >= 0 && noisePercent <= 100;
        } else if (args[i] == QLatin1String("--state") && i + 1 < args.size()) {
            statePath = args[++i];
            ok = !statePath.isEmpty();
        } else if (args[i] == QLatin1String("--back-after") && i + 1 < args.size()) {
            backAfterMs = args[++i].toInt(&ok);
            ok = ok && backAfterMs >= 0;
        }
        if (!ok) {
            err << usage;
            return 2;
        }
    }
    qm::sim::SimNetwork network(units);
    qm::sim::SimStateKeeper state(network, statePath);
    state.resume();
    network.turnaroundByte = turnaround;
    network.noisePercent = noisePercent;
    for (const auto &[addr, fault] : faults) {
        qm::sim::SimUnit *u = network.unit(uint8_t(addr));
        const QString kind = fault.section(QLatin1Char(':'), 0, 0);
        const QString arg = fault.section(QLatin1Char(':'), 1);
        const int value = arg.toInt();
        bool argOk = true;
        int lateMs = 0;
        int lateAt = -1;
        if (kind == QLatin1String("late")) {
            const QString at = arg.section(QLatin1Char('@'), 1);
            bool msOk = false, atOk = true;
            lateMs = arg.section(QLatin1Char('@'), 0, 0).toInt(&msOk);
            if (!at.isEmpty())
                lateAt = at.toInt(&atOk);
            argOk = msOk && atOk && lateMs > 0 && (at.isEmpty() || lateAt >= qm::reg::LoggerData);
        } else if (kind == QLatin1String("turn")) {
            argOk = arg.toUpper() == QLatin1String("00") || arg.toUpper() == QLatin1String("FF");
        }
        if (!u || !argOk
            || !(kind == QLatin1String("silent") || kind == QLatin1String("badcrc") || kind == QLatin1String("short")
                 || kind == QLatin1String("slow") || kind == QLatin1String("wdt") || kind == QLatin1String("late")
                 || kind == QLatin1String("turn"))) {
            err << "Falha desconhecida ou unidade inexistente: " << addr << '=' << fault << Qt::endl << usage;
            return 2;
        }
        if (kind == QLatin1String("late"))
            u->exchangeFaults.push_back(qm::sim::ExchangeFault::lateChunk(int64_t(lateMs) * 1000, lateAt));
        else if (kind == QLatin1String("turn"))
            u->turnaroundByte = uint8_t(arg.toUInt(nullptr, 16));
        else if (kind == QLatin1String("silent"))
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
    if (!server.start(&error) || !server.setLinkPath(link, &error)) {
        err << "Nao foi possivel criar o pseudo-terminal: " << error << Qt::endl;
        return 1;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGUSR1, onToggle);
    out << server.devicePath() << Qt::endl;

    // The pull the options ask for: once, at the first logger request of that unit.
    QElapsedTimer pulled;
    bool pullDone = false;
    if (pullAt > 0)
        network.onFrame = [&](const QByteArray &f) {
            if (pullDone || f.size() < 4 || uint8_t(f[0]) != pullAt || f[1] != 3
                || ((uint8_t(f[2]) << 8) | uint8_t(f[3])) < qm::reg::LoggerData)
                return;
            pullDone = true;
            server.stop();
            pulled.start();
            err << "Pseudo-terminal retirado" << Qt::endl;
        };
    auto giveBack = [&] {
        if (!server.restart(&error)) {
            err << "Nao foi possivel recriar o pseudo-terminal: " << error << Qt::endl;
            return false;
        }
        err << "Pseudo-terminal devolvido: " << server.devicePath() << Qt::endl;
        return true;
    };
    for (;;) {
        server.run([&] {
            return stopRequested.load() || toggleRequested.load()
                   || (pulled.isValid() && pulled.elapsed() >= backAfterMs);
        });
        if (stopRequested)
            return 0;
        if (pulled.isValid() && pulled.elapsed() >= backAfterMs) {
            pulled.invalidate();
            if (!giveBack())
                return 1;
        }
        if (toggleRequested.exchange(false)) {
            if (!server.serving()) {
                pulled.invalidate();
                if (!giveBack())
                    return 1;
            } else {
                server.stop();
                err << "Pseudo-terminal retirado" << Qt::endl;
            }
        }
    }
#endif
}
