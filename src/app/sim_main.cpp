// qm7305-sim: a network of simulated QM-7305 units on a pseudo-terminal.

#include "core/common/command_line.h"
#include "sim/sim_network.h"
#include "sim/sim_state.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>
#include <optional>

#ifdef Q_OS_UNIX
#include "core/device/registers.h"
#include "sim/pty_server.h"

#include <QElapsedTimer>
#include <atomic>
#include <csignal>
#include <deque>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

namespace {
// Set by the signal handlers and read by the server's stop predicate. They are atomic so that the
// handler's write is seen by the loop's reads.
std::atomic<bool> stopRequested{false};
std::atomic<bool> toggleRequested{false};
void onSignal(int) { stopRequested = true; }
void onToggle(int) { toggleRequested = true; }

// Lines of the standard input (--comandos), read beside the line's loop: only
// when asked, since a background job that reads its terminal is stopped.
std::mutex commandLock;
std::deque<std::string> commands;
// Raised after each push so the server loop can notice a line without taking the lock. The loop
// clears the flag before swapping the queue out, so a line pushed in between is either swapped
// with the rest or raises the flag again for the next round.
std::atomic<bool> commandWaiting{false};

// The detached thread ends when reading standard input fails, as at end of file. Lines are queued
// unparsed and judged by the loop.
void readCommands()
{
    std::thread([] {
        std::string line;
        while (std::getline(std::cin, line)) {
            std::lock_guard lock(commandLock);
            commands.push_back(line);
            commandWaiting = true;
        }
    }).detach();
}

// "maquina ENDERECO trabalhando|parada|desligada|roteiro"; false when it is none.
bool applyCommand(qm::sim::SimNetwork &network, const QString &line)
{
    // simplified collapses and trims blanks, so "  maquina 3  parada " splits into exactly three
    // words.
    const QStringList w = line.simplified().split(QLatin1Char(' '));
    bool ok = false;
    const int address = w.value(1).toInt(&ok);
    // The line needs three words with maquina first, an address from 1 to 247, and a unit that
    // network.unit returns. Anything else makes the line unknown.
    qm::sim::SimUnit *unit = ok && w.size() == 3 && w[0] == QLatin1String("maquina") && address >= 1 && address <= 247
                                 ? network.unit(uint8_t(address))
                                 : nullptr;
    if (!unit)
        return false;
    // roteiro leaves the state empty. Given to holdMachine, an empty state is the return to the
    // simulated history that the usage describes.
    std::optional<qm::sim::ActivityState> state;
    if (w[2] == QLatin1String("trabalhando"))
        state = qm::sim::ActivityState{true, true};
    else if (w[2] == QLatin1String("parada"))
        state = qm::sim::ActivityState{true, false};
    else if (w[2] == QLatin1String("desligada"))
        state = qm::sim::ActivityState{false, false};
    else if (w[2] != QLatin1String("roteiro"))
        return false;
    unit->holdMachine(state, QDateTime::currentDateTime());
    return true;
}
} // namespace
#endif

namespace {

// Printed to stdout for --help and to stderr after each usage error.
const char *const kUsage = "Uso: qm7305-sim [--sim-units N] [--fault ENDERECO=FALHA ...] [--link CAMINHO]\n"
                           "                [--pull-at ENDERECO [--back-after MS]]\n"
                           "                [--turnaround 00|FF] [--noise PORCENTO] [--state ARQUIVO] [--comandos]\n"
                           "  --sim-units N: 1 a 247 unidades (padrao 4)\n"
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
                           "  SIGUSR1 retira o pseudo-terminal, ou o devolve quando retirado\n"
                           "  --comandos: le comandos na entrada padrao, um por linha:\n"
                           "    maquina ENDERECO trabalhando|parada|desligada|roteiro (a maquina da unidade\n"
                           "    fica assim ate outro comando; roteiro: volta a historia simulada)\n"
                           "  -h, --help: mostra esta ajuda; --version: mostra a versao\n"
                           "  Uma opcao com valor aceita --opcao VALOR ou --opcao=VALOR.\n"
                           "Saida: o caminho do pseudo-terminal na saida padrao; avisos na saida de erros.\n"
                           "Codigos de saida: 0 encerrado por SIGINT/SIGTERM, 1 falha, 2 linha de comando errada.\n";

} // namespace

// Every option is parsed and validated before the network exists, so a usage error exits with
// kExitUsage and creates no pseudo-terminal. The program then serves until SIGINT or SIGTERM.
// Between runs of the server it handles queued commands, the scheduled give-back and SIGUSR1.
int main(int argc, char **argv)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    QCommandLineParser parser;
    const QString valueName = QStringLiteral("VALOR");
    parser.addOptions({QCommandLineOption(QStringLiteral("sim-units"), QString(), valueName),
                       QCommandLineOption(QStringLiteral("fault"), QString(), valueName),
                       QCommandLineOption(QStringLiteral("link"), QString(), valueName),
                       QCommandLineOption(QStringLiteral("pull-at"), QString(), valueName),
                       QCommandLineOption(QStringLiteral("back-after"), QString(), valueName),
                       QCommandLineOption(QStringLiteral("turnaround"), QString(), valueName),
                       QCommandLineOption(QStringLiteral("noise"), QString(), valueName),
                       QCommandLineOption(QStringLiteral("state"), QString(), valueName),
                       QCommandLineOption(QStringLiteral("comandos")),
                       QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")}),
                       QCommandLineOption(QStringLiteral("version"))});
    QString parseError;
    if (!qm::parseCommandLine(parser, qm::argumentList(argc, argv), &parseError)) {
        err << parseError << Qt::endl << kUsage;
        return qm::kExitUsage;
    }
    // Help and version are answered before QCoreApplication is created and before any platform
    // check.
    if (parser.isSet(QStringLiteral("help"))) {
        out << kUsage;
        return qm::kExitOk;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        out << "qm7305-sim " << QM_VERSION << Qt::endl;
        return qm::kExitOk;
    }
    QCoreApplication app(argc, argv);
#ifndef Q_OS_UNIX
    err << "qm7305-sim serve as unidades num pseudo-terminal, que so existe no Linux. "
           "Neste sistema use a porta SIM do qm7305 e do qm7305-cli (--simulate N, --port SIM)."
        << Qt::endl;
    return 1;
#else
    int units = 4;
    int pullAt = 0;
    int backAfterMs = 2000;
    QString link;
    QString statePath;
    std::optional<uint8_t> turnaround;
    int noisePercent = 0;
    QList<std::pair<int, QString>> faults;
    // Each bad value prints the option's name and the usage, and returns kExitUsage.
    auto bad = [&](const QString &option) {
        err << "Valor invalido em --" << option << Qt::endl << kUsage;
        return qm::kExitUsage;
    };
    // ok is shared by the toInt calls below, and each call sets it before it is read.
    bool ok = true;
    if (!parser.positionalArguments().isEmpty()) {
        err << "Argumento inesperado: " << parser.positionalArguments().first() << Qt::endl << kUsage;
        return qm::kExitUsage;
    }
    if (parser.isSet(QStringLiteral("sim-units"))) {
        units = parser.value(QStringLiteral("sim-units")).toInt(&ok);
        if (!ok || units < 1 || units > 247)
            return bad(QStringLiteral("sim-units"));
    }
    // Each --fault is split at '=' into an address and a fault text. Only the address's form is
    // checked here. The kind, and whether the unit exists, are checked once the network is built
    // from --sim-units.
    for (const QString &f : parser.values(QStringLiteral("fault"))) {
        const QStringList parts = f.split(QLatin1Char('='));
        const int addr = parts.value(0).toInt(&ok);
        if (!ok || parts.size() != 2)
            return bad(QStringLiteral("fault"));
        faults << std::pair{addr, parts.value(1)};
    }
    if (parser.isSet(QStringLiteral("link"))) {
        link = parser.value(QStringLiteral("link"));
        if (link.isEmpty())
            return bad(QStringLiteral("link"));
    }
    if (parser.isSet(QStringLiteral("pull-at"))) {
        pullAt = parser.value(QStringLiteral("pull-at")).toInt(&ok);
        if (!ok || pullAt < 1 || pullAt > 247)
            return bad(QStringLiteral("pull-at"));
    }
    // toUpper lets "ff" pass, and the text is then parsed in base 16, so FF becomes 255.
    if (parser.isSet(QStringLiteral("turnaround"))) {
        const QString b = parser.value(QStringLiteral("turnaround")).toUpper();
        if (b != QLatin1String("00") && b != QLatin1String("FF"))
            return bad(QStringLiteral("turnaround"));
        turnaround = uint8_t(b.toUInt(nullptr, 16));
    }
    if (parser.isSet(QStringLiteral("noise"))) {
        noisePercent = parser.value(QStringLiteral("noise")).toInt(&ok);
        if (!ok || noisePercent < 0 || noisePercent > 100)
            return bad(QStringLiteral("noise"));
    }
    if (parser.isSet(QStringLiteral("state"))) {
        statePath = parser.value(QStringLiteral("state"));
        if (statePath.isEmpty())
            return bad(QStringLiteral("state"));
    }
    // 0 is allowed: the pseudo-terminal then comes back at the first check after the pull.
    if (parser.isSet(QStringLiteral("back-after"))) {
        backAfterMs = parser.value(QStringLiteral("back-after")).toInt(&ok);
        if (!ok || backAfterMs < 0)
            return bad(QStringLiteral("back-after"));
    }
    qm::sim::SimNetwork network(units);
    qm::sim::SimStateKeeper state(network, statePath);
    state.resume();
    network.turnaroundByte = turnaround;
    network.noisePercent = noisePercent;
    for (const auto &[addr, fault] : faults) {
        qm::sim::SimUnit *u = network.unit(uint8_t(addr));
        // kind is the text before the first ':' and arg is all of it after. value is 0 when arg is
        // not a number, as with silent and badcrc, which have none.
        const QString kind = fault.section(QLatin1Char(':'), 0, 0);
        const QString arg = fault.section(QLatin1Char(':'), 1);
        const int value = arg.toInt();
        bool argOk = true;
        int lateMs = 0;
        int lateAt = -1;
        // late:MS[@REGISTRO] splits again at '@'. For example, late:500 gives 500 ms and no
        // register (-1). A register, when given, must not be below reg::LoggerData, and the delay
        // must be above zero.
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
        // short, slow and wdt accept any arg, with a non-number counting as 0. A kind not listed,
        // or an address with no unit, is a usage error.
        if (!u || !argOk
            || !(kind == QLatin1String("silent") || kind == QLatin1String("badcrc") || kind == QLatin1String("short")
                 || kind == QLatin1String("slow") || kind == QLatin1String("wdt") || kind == QLatin1String("late")
                 || kind == QLatin1String("turn"))) {
            err << "Falha desconhecida ou unidade inexistente: " << addr << '=' << fault << Qt::endl << kUsage;
            return qm::kExitUsage;
        }
        // late and slow are stored in microseconds: 250 ms becomes 250000.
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
    if (parser.isSet(QStringLiteral("comandos")))
        readCommands();
    qm::sim::PtyServer server(network);
    QString error;
    // setLinkPath runs only when start succeeded, and either failure reports its reason into
    // error.
    if (!server.start(&error) || !server.setLinkPath(link, &error)) {
        err << "Nao foi possivel criar o pseudo-terminal: " << error << Qt::endl;
        return 1;
    }
    // The handlers are installed only after the device exists, so until then these signals keep
    // their default action.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGUSR1, onToggle);
    // The device path is the only line written to stdout; every notice goes to stderr.
    out << server.devicePath() << Qt::endl;

    // The pull the options ask for: once, at the first logger request of that unit.
    QElapsedTimer pulled;
    bool pullDone = false;
    // A frame triggers the pull when its address byte equals pullAt and its function byte is 3.
    // Its start register, read big-endian from bytes 2 and 3, must also be at or beyond
    // reg::LoggerData. A frame shorter than 4 bytes, or any frame after the first pull, is
    // ignored.
    if (pullAt > 0)
        network.onFrame = [&](const QByteArray &f) {
            if (pullDone || f.size() < 4 || uint8_t(f[0]) != pullAt || f[1] != 3
                || ((uint8_t(f[2]) << 8) | uint8_t(f[3])) < qm::reg::LoggerData)
                return;
            pullDone = true;
            server.stop();
            // Starting pulled arms the back-after count that both the run predicate and the check
            // below read.
            pulled.start();
            err << "Pseudo-terminal retirado" << Qt::endl;
        };
    // Restarts the server and reports the new device path. On failure it reports the error and
    // returns false, and the caller exits with 1.
    auto giveBack = [&] {
        if (!server.restart(&error)) {
            err << "Nao foi possivel recriar o pseudo-terminal: " << error << Qt::endl;
            return false;
        }
        err << "Pseudo-terminal devolvido: " << server.devicePath() << Qt::endl;
        return true;
    };
    // Each pass runs the server until the predicate sees a stop, a toggle, a waiting command or
    // the end of the back-after time. The events are then handled in that order: stop, commands,
    // back-after, toggle. After that the server runs again.
    for (;;) {
        server.run([&] {
            return stopRequested.load() || toggleRequested.load() || commandWaiting.load()
                   || (pulled.isValid() && pulled.elapsed() >= backAfterMs);
        });
        // SIGINT and SIGTERM end the program with exit code 0.
        if (stopRequested)
            return 0;
        if (commandWaiting.exchange(false)) {
            std::deque<std::string> taken;
            {
                std::lock_guard lock(commandLock);
                taken.swap(commands);
            }
            for (const std::string &c : taken) {
                const QString line = QString::fromStdString(c);
                if (applyCommand(network, line))
                    err << "Comando: " << line.simplified() << Qt::endl;
                else
                    err << "Comando desconhecido: " << line.simplified() << Qt::endl;
            }
        }
        // pulled is invalidated before giving back, so the predicate stops firing on the expired
        // count whatever giveBack returns.
        if (pulled.isValid() && pulled.elapsed() >= backAfterMs) {
            pulled.invalidate();
            if (!giveBack())
                return 1;
        }
        // SIGUSR1 while withdrawn, by --pull-at or an earlier signal, gives the terminal back at
        // once and cancels any pending back-after. While serving, it withdraws the terminal with
        // no timed return.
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
