// qm7305-cli: the device operations without a window, for scripts and checks.

#include "cli_commands.h"
#include "cli_help.h"
#include "cli_operator.h"
#include "cli_service_manager.h"
#include "cli_syntax.h"
#include "core/common/command_line.h"
#include "core/common/regional.h"
#include "core/settings/startup.h"
#include "core/station.h"
#include "core/settings/work_dir_setup.h"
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

// These are the process-wide output streams. Command data goes to standard output; status, notices
// and errors go to standard error.
QTextStream out(stdout);
QTextStream err(stderr);

struct Options {
    QString dados;
    QString port;
    // Without --sim-units, the simulator has four units.
    int simUnits = 4;
    QList<int> simAddresses; // --sim-at: the simulated units' addresses, repeats allowed
    bool fixedTiming = false;
    bool checkOnly = false; // --check: the command line is judged, nothing is run
    bool yes = false;
    // Every --input value of the whole chain is collected here in command-line order.
    QStringList inputs;
};

// One command of the chain, its words and options parsed.
struct Parsed {
    QString name;
    // This points into the command table or at the init command; a Parsed never owns it.
    const cli::CommandInfo *info = nullptr;
    // The parser is held by pointer so a Parsed can be moved into the chain. It must live until
    // the command runs, because the Context refers to the parser and takes its positional
    // arguments.
    std::unique_ptr<QCommandLineParser> parser;
    // Only --format json changes this value; csv and texto are accepted and keep the default.
    cli::Format format = cli::Format::Default;
};

// Usage: a wrong command line as a whole; CommandUsage: a command's own words
// or values are wrong, which its usage line tells.
enum class Outcome { Run, Help, CommandHelp, ManSections, Version, Usage, CommandUsage };

// The manual page's sections past the help, for the build's page maker.
QCommandLineOption manSectionsOption()
{
    QCommandLineOption o(QStringLiteral("man-sections"));
    o.setFlags(QCommandLineOption::HiddenFromHelp);
    return o;
}

QList<QCommandLineOption> globalOptions()
{
    // Each command's parser gets these options as well, so a global option may also stand after a
    // command's words.
    return {cli::valueOption(QStringLiteral("dados"), QStringLiteral("DIR")),
            cli::valueOption(QStringLiteral("port"), QStringLiteral("NOME")),
            cli::valueOption(QStringLiteral("sim-units"), QStringLiteral("N")),
            cli::valueOption(QStringLiteral("sim-at"), QStringLiteral("ENDERECOS")),
            QCommandLineOption(QStringLiteral("fixed-timing")),
            QCommandLineOption(QStringLiteral("yes")),
            cli::valueOption(QStringLiteral("input"), QStringLiteral("TEXTO")),
            QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")}),
            QCommandLineOption(QStringLiteral("version")), QCommandLineOption(QStringLiteral("check")),
            manSectionsOption()};
}

// Takes the global options a parser saw; false with the reason on a bad value.
bool takeGlobals(const QCommandLineParser &p, Options &o, QString *error)
{
    // Only options that were given overwrite a value. Because this runs for the top parser and
    // then for each command, the last --dados, --port or --sim-units on the line wins.
    if (p.isSet(QStringLiteral("dados")))
        o.dados = p.value(QStringLiteral("dados"));
    if (p.isSet(QStringLiteral("port")))
        o.port = p.value(QStringLiteral("port"));
    if (p.isSet(QStringLiteral("sim-units"))) {
        bool ok = false;
        o.simUnits = p.value(QStringLiteral("sim-units")).toInt(&ok);
        if (!ok || o.simUnits < 1 || o.simUnits > 247) {
            *error = QStringLiteral("--sim-units: de 1 a 247 unidades");
            return false;
        }
    }
    if (p.isSet(QStringLiteral("sim-at"))) {
        // Addresses are split at commas: "3,5,5" adds 3, 5 and 5. A trailing comma leaves an empty
        // word, which fails toInt and is refused.
        for (const QString &w : p.value(QStringLiteral("sim-at")).split(QLatin1Char(','))) {
            bool ok = false;
            const int addr = w.toInt(&ok);
            if (!ok || addr < 1 || addr > 247) {
                *error = QStringLiteral("--sim-at: enderecos de 1 a 247");
                return false;
            }
            o.simAddresses << addr;
        }
    }
    // These flags are ORed, so once any command of the chain sets one, it stays set.
    o.fixedTiming = o.fixedTiming || p.isSet(QStringLiteral("fixed-timing"));
    o.checkOnly = o.checkOnly || p.isSet(QStringLiteral("check"));
    o.yes = o.yes || p.isSet(QStringLiteral("yes"));
    o.inputs << p.values(QStringLiteral("input"));
    return true;
}

// Global options first, then COMMAND [ARGS] [+ COMMAND [ARGS] ...]; each
// command's words are parsed with its own options (and the global ones, which
// may stand after it as well).
Outcome parse(const QStringList &args, Options &o, std::vector<Parsed> &chain, QString *error)
{
    QCommandLineParser top;
    top.addOptions(globalOptions());
    // After the first positional word, every word, options included, counts as positional. That
    // way each command's options reach that command's own parser instead of the top one.
    top.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    if (!parseCommandLine(top, args, error))
        return Outcome::Usage;
    // Help, man-sections and version are checked in that order, before takeGlobals. A bad global
    // value therefore does not block them.
    if (top.isSet(QStringLiteral("help")))
        return Outcome::Help;
    if (top.isSet(QStringLiteral("man-sections")))
        return Outcome::ManSections;
    if (top.isSet(QStringLiteral("version")))
        return Outcome::Version;
    if (!takeGlobals(top, o, error))
        return Outcome::Usage;

    // The chain starts with one empty command, and each "+" starts a new one. For example, "logger
    // size 3 + machines list" gives ["logger","size","3"] and ["machines","list"].
    QList<QStringList> words(1);
    for (const QString &w : top.positionalArguments()) {
        if (w == QLatin1String("+"))
            words.append(QStringList());
        else
            words.last() << w;
    }
    // This catches only a line with no words at all. A trailing "+" instead leaves an empty
    // command, which fails below as an unknown command.
    if (words.size() == 1 && words.first().isEmpty()) {
        *error = QStringLiteral("Falta o comando");
        return Outcome::Usage;
    }
    for (const QStringList &cmd : std::as_const(words)) {
        Parsed p;
        int taken = 0;
        // The two-word name is tried before the one-word name. For "logger size 3", "logger size"
        // is found, and taken becomes 2, so only "3" is left for the command's parser.
        for (int n = std::min<int>(2, int(cmd.size())); n >= 1 && !p.info; --n) {
            const QString name = cmd.mid(0, n).join(QLatin1Char(' '));
            const auto it = cli::commandTable().find(name);
            if (it != cli::commandTable().end()) {
                p.name = name;
                p.info = &it->second;
                taken = n;
            }
        }
        // init is looked up on its own only when the command table has no entry for the words.
        if (!p.info && cmd.value(0) == QLatin1String("init")) {
            p.name = QStringLiteral("init");
            p.info = &cli::initCommand();
            taken = 1;
        }
        if (!p.info) {
            *error = QStringLiteral("Comando desconhecido: ") + cmd.join(QLatin1Char(' '));
            return Outcome::Usage;
        }
        p.parser = std::make_unique<QCommandLineParser>();
        p.parser->addOptions(globalOptions());
        p.parser->addOptions(p.info->options);
        if (p.info->prints == cli::Prints::Data)
            p.parser->addOption(cli::valueOption(QStringLiteral("format"), QStringLiteral("FORMATO")));
        // A program name is put in front because QCommandLineParser takes the first word as the
        // program, not as an argument.
        if (!parseCommandLine(*p.parser, QStringList{QStringLiteral("qm7305-cli")} + cmd.mid(taken), error))
            return Outcome::Usage;
        if (p.parser->isSet(QStringLiteral("help"))) {
            *error = p.name; // whose help is asked for
            return Outcome::CommandHelp;
        }
        if (p.parser->isSet(QStringLiteral("version")))
            return Outcome::Version;
        if (!takeGlobals(*p.parser, o, error))
            return Outcome::Usage;
        // --format is only added to Data commands, so this check cannot reach the others.
        if (p.info->prints == cli::Prints::Data && p.parser->isSet(QStringLiteral("format"))) {
            const QString f = p.parser->value(QStringLiteral("format"));
            if (f == QLatin1String("json"))
                p.format = cli::Format::Json;
            else if (f != QLatin1String("csv") && f != QLatin1String("texto")) {
                *error = QStringLiteral("--format: use json, csv ou texto");
                return Outcome::Usage;
            }
        }
        // init skips the syntax check; its own positional arguments are checked in main.
        if (p.name != QLatin1String("init")) {
            *error = cli::checkCommandLine(p.name, *p.info, p.parser->positionalArguments(), *p.parser);
            if (!error->isEmpty())
                return Outcome::CommandUsage;
        }
        chain.push_back(std::move(p));
    }
    return Outcome::Run;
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
            err << cli::logLine(LogPriority::Info, view_.text(QStringLiteral("Label%1").arg(line)) + QLatin1Char(' ')
                                                       + view_.text(QStringLiteral("Edit%1").arg(line)))
                << Qt::endl;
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
    // The raw argv is scanned before any parsing, because the kind of application must be chosen
    // before it is constructed. Both "--pdf ARQ" and "--pdf=ARQ" match.
    for (int i = 1; i < argc; ++i)
        pdf = pdf || QByteArray(argv[i]) == "--pdf" || QByteArray(argv[i]).startsWith("--pdf=");
    if (pdf)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::unique_ptr<QCoreApplication> application =
        pdf ? std::make_unique<QGuiApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    useRegionalLocale();
    const QStringList arguments = argumentList(argc, argv);
    Options o;
    std::vector<Parsed> chain;
    QString error;
    // Every outcome except Run returns here, before any directory, port or device is touched.
    switch (parse(arguments, o, chain, &error)) {
    case Outcome::Help:
        // Asked for, the help is the answer: standard output and success.
        out << cli::generalHelp();
        return kExitOk;
    case Outcome::ManSections:
        out << cli::manualSections();
        return kExitOk;
    case Outcome::CommandHelp:
        out << cli::commandHelp(error);
        return kExitOk;
    case Outcome::Version:
        out << "qm7305-cli " << QM_VERSION << Qt::endl;
        return kExitOk;
    case Outcome::CommandUsage:
        err << cli::logLine(LogPriority::Error, error) << Qt::endl;
        return kExitUsage;
    case Outcome::Usage:
        err << cli::logLine(LogPriority::Error, error) << Qt::endl
            << cli::logLine(LogPriority::Error,
                            QStringLiteral("Use qm7305-cli --help para ver os comandos e as opcoes."))
            << Qt::endl;
        return kExitUsage;
    case Outcome::Run:
        break;
    }
    // A chain that parsed and checked without error ends here with success and nothing run.
    if (o.checkOnly)
        return kExitOk;
    if (o.dados.isEmpty()) {
        // A working directory is chosen only when --dados is not given.
        const WorkDirChoice where = chooseWorkDir(QCoreApplication::applicationDirPath(), userDataFolder());
        o.dados = where.dir;
        // An installed program makes its working directory at the first start.
        if (where.inUserData && !QFileInfo::exists(o.dados)) {
            QString error;
            if (!makeWorkDir(o.dados, &error)) {
                err << cli::logLine(LogPriority::Error, error) << Qt::endl;
                return 1;
            }
            err << cli::logLine(LogPriority::Notice,
                                QStringLiteral("Diretorio de trabalho criado em ") + QDir::toNativeSeparators(o.dados))
                << Qt::endl;
        }
    }

    // init does its work only when it is the only command. Anywhere in a longer chain it reaches
    // the loop below, which refuses it after the commands before it have already run.
    if (chain.size() == 1 && chain.front().name == QLatin1String("init")) {
        if (!chain.front().parser->positionalArguments().isEmpty()) {
            err << cli::logLine(LogPriority::Error, QStringLiteral("Uso: qm7305-cli init [--dados DIR]")) << Qt::endl;
            return kExitUsage;
        }
        QString error;
        if (!makeWorkDir(o.dados, &error)) {
            err << cli::logLine(LogPriority::Error, error) << Qt::endl;
            return 1;
        }
        err << cli::logLine(LogPriority::Notice,
                            QStringLiteral("Diretorio de trabalho pronto: ") + QDir(o.dados).absolutePath())
            << Qt::endl;
        return 0;
    }

    // The simulator is used only when --port names the simulator port. Only then does the virtual
    // clock drive the run.
    const bool simulated = o.port == sim::kSimPortName;
    SystemClock systemClock;
    // From a whole second: a run on the simulator then takes the same steps
    // whatever the moment it starts at (a unit's clock shows whole seconds).
    QDateTime start = QDateTime::currentDateTime();
    // Fractions of a second are dropped: for example, 10:15:42.730 becomes 10:15:42.000.
    start.setTime(QTime(start.time().hour(), start.time().minute(), start.time().second()));
    VirtualClock virtualClock(start);
    Clock &clock = simulated ? static_cast<Clock &>(virtualClock) : systemClock;
    // The --sim-units count is used only in simulation without --sim-at. Otherwise the network
    // starts empty, and the --sim-at addresses are added one by one.
    sim::SimNetwork network(simulated && o.simAddresses.isEmpty() ? o.simUnits : 0);
    for (int addr : o.simAddresses)
        network.addUnit(uint8_t(addr));
    // The switching port gets a simulated bus only in simulation; otherwise it gets none.
    sim::SwitchingPort port(simulated ? std::make_unique<sim::SimBus>(clock, network) : nullptr);
    // The units remember between runs (not units placed for a trial with --sim-at).
    sim::SimStateKeeper simState(network,
                                 simulated && o.simAddresses.isEmpty() ? WorkDir{o.dados}.simStatePath() : QString());
    // The result decides below whether the units are configured from the PC settings.
    const bool resumed = simState.resume();

    cli::CliOperator op(err);
    op.assumeYes = o.yes;
    op.journal = cli::errorStreamIsJournal();
    op.inputs = o.inputs;
    Station station(port, clock, op, WorkDir{o.dados}, o.fixedTiming ? Timing::Fixed : Timing::Adaptive);
    // The printer is attached before startup, so the status lines that RunStartup writes are
    // printed too.
    StatusPrinter status(station.view);

    RunStartup(station, o.port.isEmpty());
    // The simulated units were configured like the PC at some earlier time.
    if (simulated && !resumed)
        network.configureUnits(station.config.ConfigByte);
    if (!o.port.isEmpty())
        port.setPortName(o.port);
    status.flush();

    bool allOk = true;
    // The exit code starts at 1 and is replaced by the exit code of any failing command that set a
    // nonzero one, so the last such command decides.
    int failCode = 1;
    for (const Parsed &p : chain) {
        if (p.name == QLatin1String("init")) {
            err << cli::logLine(LogPriority::Error, QStringLiteral("init nao se encadeia com outros comandos"))
                << Qt::endl;
            return kExitUsage;
        }
        cli::Context context{station,       op,      out, err, p.parser->positionalArguments(), *p.parser,
                             p.info->usage, p.format};
        const bool ok = p.info->run(context);
        out.flush();
        if (!ok && context.exitCode != 0)
            failCode = context.exitCode;
        status.flush();
        // A failing command does not stop the chain; every command still runs, and only the final
        // exit code reflects the failure.
        allOk = allOk && ok;
    }
    // A command that carried on after an error (an unreadable settings file, a
    // locked database at start) did not succeed as a script means it.
    if (allOk && op.errorShown())
        return kExitFailed;
    return allOk ? kExitOk : failCode;
}
