/*
 * Holds the program's start-up parts. They are the command-line parsing into CommandLine, the help
 * and missing-directory texts, the offer to create a missing working directory, and Qt's
 * Portuguese translator. It also defines Program, which owns the station host, the main window,
 * the live timer and the hidden windows. Program's constructor makes a closed main window quit the
 * event loop. start then builds the main window, creates the other windows and shows the main
 * window, and only after that starts the live timer.
 */
#include "gui/program.h"

#include "core/common/command_line.h"
#include "core/common/work_dir.h"
#include "core/settings/work_dir_setup.h"
#include "gui/dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QStringList>
#include <QTranslator>

namespace qm::gui {

CommandLine parseOptions(const QStringList &args)
{
    CommandLine line;
    QCommandLineParser parser;
    parser.addOptions({QCommandLineOption(QStringLiteral("dados"), QString(), QStringLiteral("DIR")),
                       QCommandLineOption(QStringLiteral("simulate"), QString(), QStringLiteral("N")),
                       QCommandLineOption(QStringLiteral("fixed-timing")),
                       QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")}),
                       QCommandLineOption(QStringLiteral("version"))});
    // A line the parser rejects becomes Usage, with the parser's own error text.
    if (!parseCommandLine(parser, args, &line.error)) {
        line.action = CommandLine::Action::Usage;
        return line;
    }
    // Help is checked before version, and both before positional arguments, so "--help extra"
    // still gives Help.
    if (parser.isSet(QStringLiteral("help"))) {
        line.action = CommandLine::Action::Help;
        return line;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        line.action = CommandLine::Action::Version;
        return line;
    }
    // Any positional argument is rejected, and the first one is named in the error.
    if (!parser.positionalArguments().isEmpty()) {
        line.action = CommandLine::Action::Usage;
        line.error = QStringLiteral("Argumento inesperado: ") + parser.positionalArguments().first();
        return line;
    }
    Options &o = line.options;
    // When --dados is absent, this stays empty.
    o.dados = parser.value(QStringLiteral("dados"));
    if (parser.isSet(QStringLiteral("simulate"))) {
        bool ok = false;
        o.simulate = parser.value(QStringLiteral("simulate")).toInt(&ok);
        // Only 1 to 247 is accepted: "--simulate 0" or "--simulate x" gives Usage. Without the
        // option, simulate stays 0.
        if (!ok || o.simulate < 1 || o.simulate > 247) {
            line.action = CommandLine::Action::Usage;
            line.error = QStringLiteral("--simulate: de 1 a 247 unidades");
            return line;
        }
    }
    o.fixedTiming = parser.isSet(QStringLiteral("fixed-timing"));
    return line;
}

QString usage()
{
    return QStringLiteral("Uso: qm7305 [--dados DIR] [--simulate N] [--fixed-timing]\n"
                          "  --dados DIR      diretorio de trabalho (padrao: ~/.local/share/qm7305/dados num programa\n"
                          "                   instalado; dados ao lado do programa quando ele roda da pasta em que foi\n"
                          "                   compilado)\n"
                          "  --simulate N     oferece a porta SIM com N unidades simuladas (1 a 247)\n"
                          "  --fixed-timing   usa as esperas fixas em vez de terminar a leitura ao chegar a resposta\n"
                          "  -h, --help       mostra esta ajuda\n"
                          "  --version        mostra a versao\n"
                          "  Uma opcao com valor aceita --opcao VALOR ou --opcao=VALOR.\n"
                          "\n"
                          "Codigos de saida: 0 sucesso, 1 falha ao iniciar, 2 linha de comando errada.\n");
}

QString missingWorkDirQuestion(const QString &dir)
{
    return QStringLiteral("Nao foi encontrado o arquivo %1. E021\n\nO diretorio de trabalho %2 nao existe. "
                          "Criar um diretorio de trabalho novo nesse local?")
        .arg(QDir::toNativeSeparators(WorkDir{dir}.machineListPath()), QDir::toNativeSeparators(dir));
}

bool offerMissingWorkDir(const QString &dir, Dialogs &dialogs, bool *made)
{
    // *made is cleared first, so it is true only on the path that creates the directory.
    if (made)
        *made = false;
    if (QDir(dir).exists())
        return true;
    // Any answer but Yes declines, and nothing is created.
    if (dialogs.question(missingWorkDirQuestion(dir), Buttons::YesNo, DefaultButton::Affirm) != Answer::Yes)
        return false;
    QString error;
    if (!makeWorkDir(dir, &error)) {
        dialogs.message(QStringLiteral("Nao foi possivel criar o diretorio de trabalho %1: %2")
                            .arg(QDir::toNativeSeparators(dir), error));
        return false;
    }
    if (made)
        *made = true;
    return true;
}

bool installTranslations(QCoreApplication &app)
{
    // The translator is parented to the application, which deletes it later. It is deleted here
    // only when loading fails, because it was never installed.
    auto *qt = new QTranslator(&app);
    if (!qt->load(QStringLiteral("qtbase_pt_BR"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete qt;
        return false;
    }
    return QCoreApplication::installTranslator(qt);
}

// The members are built in their declaration order, host_ first, so form1_ and live_ receive a
// host that is already constructed.
Program::Program(Port &port, Clock &clock, WorkDir dir, Timing timing)
    : host_(port, clock, dir, timing), form1_(host_, port), live_(host_, clock, dir)
{
    // Closing the main window ends the program. Qt's own rule (the last visible
    // window closed) misses a window that hid at once and closed only when the
    // operation under way had ended. Queued, so that the close has finished.
    QObject::connect(&form1_, &MainWindow::closed, QCoreApplication::instance(), &QCoreApplication::quit,
                     Qt::QueuedConnection);
}

// Members are destroyed in reverse order: others_ first, then live_, form1_ and finally host_.
Program::~Program() = default;

void Program::start()
{
    form1_.FormCreate();
    // Program takes ownership of each window through others_.
    for (HiddenWindow *w : createOtherWindows(host_, &form1_))
        others_.emplace_back(w);
    form1_.show();
    // The readings start once the windows are there: the schedule's slots come first.
    live_.start();
}

} // namespace qm::gui
