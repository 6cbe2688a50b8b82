// qm7305-cli: the device operations without a window, for scripts and checks.

#include "cli_commands.h"
#include "cli_operator.h"
#include "core/common/regional.h"
#include "core/settings/startup.h"
#include "core/station.h"
#include "core/store/work_dir_setup.h"
#include "sim/sim_bus.h"
#include "sim/sim_network.h"
#include "sim/sim_state.h"
#include "sim/switching_port.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTextStream>
#include <functional>
#include <map>
#include <memory>

using namespace qm;

namespace {

QTextStream out(stdout);
QTextStream err(stderr);

const char *const kOptions = R"(
Opcoes:
  --dados DIR           diretorio de trabalho (padrao: dados ao lado do programa)
  --port NOME           porta serial (caminho do dispositivo), ou SIM para o simulador
  --units N             unidades no simulador (padrao 4)
  --sim-at 1,5,7,7      enderecos das unidades no simulador (um endereco repetido: duas unidades nele)
  --fixed-timing        usa as esperas fixas em vez de terminar a leitura ao chegar a resposta
  --yes                 responde Sim/OK as perguntas
  --input TEXTO         resposta a uma caixa de entrada (pode repetir)
)";

QString usage()
{
    QString text =
        QStringLiteral("Uso: qm7305-cli [opcoes] COMANDO [ARGS] [+ COMANDO [ARGS] ...]\n\nComandos:\n"
                       "  init                  cria o diretorio de trabalho (dados) de uma instalacao nova\n");
    for (const auto &[name, info] : cli::commandTable())
        text += QStringLiteral("  ") + info.usage + QLatin1Char('\n');
    return text + QString::fromLatin1(kOptions);
}

struct Options {
    QString dados;
    QString port;
    int units = 4;
    QList<int> simAddresses; // --sim-at: the simulated units' addresses, repeats allowed
    bool fixedTiming = false;
    bool yes = false;
    bool help = false;
    QStringList inputs;
    QList<QStringList> commands;
};

bool parse(const QStringList &args, Options &o)
{
    QStringList current;
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        auto next = [&]() -> std::optional<QString> {
            if (i + 1 >= args.size())
                return std::nullopt;
            return args[++i];
        };
        if (a == QLatin1String("--dados")) {
            auto v = next();
            if (!v)
                return false;
            o.dados = *v;
        } else if (a == QLatin1String("--port")) {
            auto v = next();
            if (!v)
                return false;
            o.port = *v;
        } else if (a == QLatin1String("--units") && current.isEmpty()) {
            auto v = next();
            bool ok = false;
            o.units = v ? v->toInt(&ok) : 0;
            if (!ok || o.units < 1 || o.units > 247)
                return false;
        } else if (a == QLatin1String("--sim-at")) {
            auto v = next();
            if (!v)
                return false;
            for (const QString &w : v->split(QLatin1Char(','))) {
                bool ok = false;
                const int addr = w.toInt(&ok);
                if (!ok || addr < 1 || addr > 247)
                    return false;
                o.simAddresses << addr;
            }
        } else if (a == QLatin1String("--fixed-timing")) {
            o.fixedTiming = true;
        } else if (a == QLatin1String("--yes")) {
            o.yes = true;
        } else if (a == QLatin1String("--input")) {
            auto v = next();
            if (!v)
                return false;
            o.inputs << *v;
        } else if (a == QLatin1String("+")) {
            if (!current.isEmpty())
                o.commands << current;
            current.clear();
        } else if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
            o.help = true;
            return false;
        } else {
            current << a;
        }
    }
    if (!current.isEmpty())
        o.commands << current;
    return !o.commands.isEmpty();
}

// Prints the status lines an operation wrote, label and value on one line.
class StatusPrinter {
public:
    explicit StatusPrinter(ViewState &view) : view_(view)
    {
        QObject::connect(&view, &ViewState::textChanged, [this](const QString &name, const QString &) {
            if (name.size() == 6 && (name.startsWith(QLatin1String("Label")) || name.startsWith(QLatin1String("Edit"))))
                touched_.insert(name.right(1).toInt());
            else if (name.startsWith(QLatin1String("Edit")) && name.size() == 5)
                touched_.insert(name.right(1).toInt());
        });
    }
    void flush()
    {
        for (int line = 1; line <= 3; ++line) {
            if (!touched_.contains(line))
                continue;
            out << view_.text(QStringLiteral("Label%1").arg(line)) << ' '
                << view_.text(QStringLiteral("Edit%1").arg(line)) << Qt::endl;
        }
        touched_.clear();
    }

private:
    ViewState &view_;
    QSet<int> touched_;
};

} // namespace

int main(int argc, char **argv)
{
    // A PDF report lays out text, which needs the fonts of a QGuiApplication;
    // the offscreen platform needs no display.
    bool pdf = false;
    for (int i = 1; i < argc; ++i)
        pdf = pdf || QByteArray(argv[i]) == "--pdf";
    if (pdf)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::unique_ptr<QCoreApplication> application =
        pdf ? std::make_unique<QGuiApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication &app = *application;
    useRegionalLocale();
    Options o;
    if (!parse(app.arguments(), o)) {
        // Asked for, the help is the answer: standard output and success.
        (o.help ? out : err) << usage();
        return o.help ? 0 : 2;
    }
    if (o.dados.isEmpty()) {
        const WorkDirChoice where = chooseWorkDir(QCoreApplication::applicationDirPath(), userDataFolder());
        o.dados = where.dir;
        // An installed program makes its working directory at the first start.
        if (where.inUserData && !QFileInfo::exists(o.dados)) {
            QString error;
            if (!makeWorkDir(o.dados, &error)) {
                err << error << Qt::endl;
                return 1;
            }
            err << "Diretorio de trabalho criado em " << QDir::toNativeSeparators(o.dados) << Qt::endl;
        }
    }

    if (o.commands.size() == 1 && o.commands.first() == QStringList{QStringLiteral("init")}) {
        QString error;
        if (!makeWorkDir(o.dados, &error)) {
            err << error << Qt::endl;
            return 1;
        }
        out << "Diretorio de trabalho pronto: " << QDir(o.dados).absolutePath() << Qt::endl;
        return 0;
    }

    const bool simulated = o.port == sim::kSimPortName;
    SystemClock systemClock;
    VirtualClock virtualClock(QDateTime::currentDateTime());
    Clock &clock = simulated ? static_cast<Clock &>(virtualClock) : systemClock;
    sim::SimNetwork network(simulated && o.simAddresses.isEmpty() ? o.units : 0);
    for (int addr : o.simAddresses)
        network.addUnit(uint8_t(addr));
    sim::SwitchingPort port(simulated ? std::make_unique<sim::SimBus>(clock, network) : nullptr);
    // The units remember between runs (not units placed for a trial with --sim-at).
    sim::SimStateKeeper simState(network,
                                 simulated && o.simAddresses.isEmpty() ? WorkDir{o.dados}.simStatePath() : QString());
    const bool resumed = simState.resume();

    cli::CliOperator op(out);
    op.assumeYes = o.yes;
    op.inputs = o.inputs;
    Station station(port, clock, op, WorkDir{o.dados}, o.fixedTiming ? Timing::Fixed : Timing::Adaptive);
    StatusPrinter status(station.view);

    RunStartup(station, o.port.isEmpty());
    // The simulated units were configured like the PC at some earlier time.
    if (simulated && !resumed)
        network.configureUnits(station.config.ConfigByte);
    if (!o.port.isEmpty())
        port.setPortName(o.port);
    status.flush();

    bool allOk = true;
    int failCode = 1;
    for (const QStringList &cmd : o.commands) {
        std::optional<cli::Command> run;
        QStringList args;
        for (int words = std::min<int>(2, int(cmd.size())); words >= 1 && !run; --words) {
            const auto it = cli::commandTable().find(cmd.mid(0, words).join(QLatin1Char(' ')));
            if (it != cli::commandTable().end()) {
                run = it->second.run;
                args = cmd.mid(words);
            }
        }
        if (!run) {
            err << "Comando desconhecido: " << cmd.join(QLatin1Char(' ')) << Qt::endl << usage();
            return 2;
        }
        cli::Context context{station, op, out, args};
        const bool ok = (*run)(context);
        if (!ok && context.exitCode != 0)
            failCode = context.exitCode;
        status.flush();
        allOk = allOk && ok;
    }
    // A command that carried on after an error (an unreadable settings file, a
    // locked database at start) did not succeed as a script means it.
    if (allOk && op.errorShown())
        return 1;
    return allOk ? 0 : failCode;
}
