// qm7305-web: the plant board, read-only pages and an API over the plant
// database, for the browsers of the plant's network.

#include "core/common/command_line.h"
#include "core/common/text_file.h"
#include "core/common/work_dir.h"
#include "core/schedule/live_readings.h"
#include "core/settings/work_dir_setup.h"
#include "web/board_service.h"
#include "web/web_access.h"
#include "web/web_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>
#include <QTextStream>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#ifdef Q_OS_UNIX
#include <pthread.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace {

// Printed for --help and after each command-line error. The exit codes it lists are the ones main
// returns.
const char *const kWebUsage =
    "Uso: qm7305-web [--dados DIR] [--listen ENDERECO:PORTA] [--token-file ARQUIVO] [--users-file ARQUIVO]\n"
    "                [--intervalo-leitura SEGUNDOS]\n"
    "       qm7305-web --hash-password USUARIO [--direitos motivos]\n"
    "Serve o quadro da fabrica (paginas e API; so grava os motivos de parada que um usuario com o\n"
    "direito informa) a partir do banco de dados\n"
    "que o arquivo de configuracao do diretorio de trabalho indica (chave Caminho).\n"
    "  --dados DIR: o diretorio de trabalho (padrao: o mesmo do qm7305-cli)\n"
    "  --listen ENDERECO:PORTA: onde escutar (padrao 127.0.0.1:7305, so este PC); em outro\n"
    "    endereco exige --token-file ou --users-file\n"
    "  --token-file ARQUIVO: a primeira linha do arquivo e o token de acesso (16 caracteres\n"
    "    ou mais); o navegador abre o quadro uma vez com ?token=TOKEN, que vira um cookie;\n"
    "    um script manda o cabecalho Authorization: Bearer TOKEN\n"
    "  --users-file ARQUIVO: usuarios com senha (HTTP Basic), uma linha por usuario, escrita\n"
    "    por --hash-password\n"
    "  --intervalo-leitura SEGUNDOS: o intervalo das leituras ao vivo (padrao: AoVivo do diretorio, ou 30); uma leitura\n"
    "    mais velha que tres intervalos mostra \"sem dados\"\n"
    "  --hash-password USUARIO: le a senha da entrada padrao e escreve a linha do usuario\n"
    "    (PBKDF2-SHA256 com sal) para o arquivo de usuarios\n"
    "  --direitos motivos: com --hash-password, o usuario pode informar o motivo de uma parada\n"
    "    na pagina de OEE\n"
    "  -h, --help: mostra esta ajuda; --version: mostra a versao\n"
    "  Uma opcao com valor aceita --opcao VALOR ou --opcao=VALOR.\n"
    "Codigos de saida: 0 encerrado por SIGINT/SIGTERM, 1 falha (banco ilegivel, porta ocupada),\n"
    "2 linha de comando errada (tambem: rede sem controle de acesso).\n";

// The password without echo when typed at a terminal.
QString readPassword()
{
#ifdef Q_OS_UNIX
    termios before{};
    // Echo is turned off only when stdin is a terminal whose settings could be read. Piped input
    // is read as is.
    const bool tty = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &before) == 0;
    if (tty) {
        // The prompt goes to stderr, so stdout carries only the user's line and can be redirected
        // into the users file.
        std::cerr << "Senha: " << std::flush;
        termios quiet = before;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
#endif
    std::string line;
    // Only one line is read. End of input leaves it empty, which the caller refuses.
    std::getline(std::cin, line);
#ifdef Q_OS_UNIX
    if (tty) {
        tcsetattr(STDIN_FILENO, TCSANOW, &before);
        std::cerr << std::endl;
    }
#endif
    return QString::fromStdString(line);
}

} // namespace

int main(int argc, char **argv)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    QCommandLineParser parser;
    const QString valueName = QStringLiteral("VALOR");
    parser.addOptions({QCommandLineOption(QStringLiteral("dados"), QString(), valueName),
                       QCommandLineOption(QStringLiteral("listen"), QString(), valueName),
                       QCommandLineOption(QStringLiteral("token-file"), QString(), valueName),
                       QCommandLineOption(QStringLiteral("users-file"), QString(), valueName),
                       QCommandLineOption(QStringLiteral("intervalo-leitura"), QString(), valueName),
                       QCommandLineOption(QStringLiteral("hash-password"), QString(), valueName),
                       QCommandLineOption(QStringLiteral("direitos"), QString(), valueName),
                       QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")}),
                       QCommandLineOption(QStringLiteral("version"))});
    QString parseError;
    if (!qm::parseCommandLine(parser, qm::argumentList(argc, argv), &parseError)) {
        err << parseError << Qt::endl << kWebUsage;
        return qm::kExitUsage;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        out << kWebUsage;
        return qm::kExitOk;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        out << "qm7305-web " << QM_VERSION << Qt::endl;
        return qm::kExitOk;
    }
    // The program takes options only, so any bare word is a usage error.
    if (!parser.positionalArguments().isEmpty()) {
        err << "Argumento inesperado: " << parser.positionalArguments().first() << Qt::endl << kWebUsage;
        return qm::kExitUsage;
    }
    QCoreApplication app(argc, argv);

    if (parser.isSet(QStringLiteral("hash-password"))) {
        const QString user = parser.value(QStringLiteral("hash-password"));
        // A ':' in the name would shift the fields of the ':'-separated users line.
        if (user.isEmpty() || user.contains(QLatin1Char(':'))) {
            err << "Usuario invalido (sem ':'): " << user << Qt::endl;
            return qm::kExitUsage;
        }
        // Without --direitos the value is empty, which parses to no rights rather than an error.
        const auto rights = qm::web::parseRights(parser.value(QStringLiteral("direitos")));
        if (!rights) {
            err << "Direito desconhecido em --direitos (conhecido: " << qm::web::kRightReasons
                << "): " << parser.value(QStringLiteral("direitos")) << Qt::endl;
            return qm::kExitUsage;
        }
        const QString password = readPassword();
        if (password.isEmpty()) {
            err << "Senha vazia" << Qt::endl;
            // Exits with a plain failure rather than the usage code, because the command line was
            // right.
            return 1;
        }
        out << qm::web::userEntryLine(user, password, qm::web::kPasswordIterations, *rights) << Qt::endl;
        return qm::kExitOk;
    }

    QString host = QStringLiteral("127.0.0.1");
    int port = 7305;
    if (parser.isSet(QStringLiteral("listen"))) {
        const QString listen = parser.value(QStringLiteral("listen"));
        // Uses the last colon, so "[::1]:8080" gives host "::1" and port 8080. ":8080" is refused,
        // since colon must be past position 0.
        const qsizetype colon = listen.lastIndexOf(QLatin1Char(':'));
        bool ok = colon > 0;
        if (ok) {
            host = listen.left(colon);
            if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
                host = host.mid(1, host.size() - 2);
            port = listen.mid(colon + 1).toInt(&ok);
        }
        // Only "localhost" is accepted by name; any other host must parse as a literal address.
        // Port 0 passes the range check.
        if (!ok || port < 0 || port > 65535 || (host != QLatin1String("localhost") && QHostAddress(host).isNull())) {
            err << "Endereco invalido em --listen (ENDERECO:PORTA): " << listen << Qt::endl;
            return qm::kExitUsage;
        }
    }
    // The value comes from the option, else the working directory's AoVivo when positive, else 30.
    int pollSeconds = 30;
    if (parser.isSet(QStringLiteral("intervalo-leitura"))) {
        bool ok = false;
        pollSeconds = parser.value(QStringLiteral("intervalo-leitura")).toInt(&ok);
        if (!ok || pollSeconds < 1 || pollSeconds > 86400) {
            err << "Valor invalido em --intervalo-leitura (de 1 a 86400): "
                << parser.value(QStringLiteral("intervalo-leitura")) << Qt::endl;
            return qm::kExitUsage;
        }
    }

    qm::web::Access access;
    QString error;
    if (parser.isSet(QStringLiteral("token-file"))
        && !access.loadToken(parser.value(QStringLiteral("token-file")), &error)) {
        err << error << Qt::endl;
        return qm::kExitUsage;
    }
    if (parser.isSet(QStringLiteral("users-file"))
        && !access.loadUsers(parser.value(QStringLiteral("users-file")), &error)) {
        err << error << Qt::endl;
        return qm::kExitUsage;
    }
    // Listening beyond this PC is refused unless a token or users file gave some form of access
    // control.
    const bool loopback = host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
    if (!loopback && !access.required()) {
        err << qm::web::kNeedsAccessControl.arg(host) << Qt::endl;
        return qm::kExitUsage;
    }

    QString dados = parser.value(QStringLiteral("dados"));
    // Resolved after the access checks, so a refused --listen exits before any directory is
    // chosen.
    if (dados.isEmpty())
        dados = qm::chooseWorkDir(QCoreApplication::applicationDirPath(), qm::userDataFolder()).dir;
    // Without the option, the interval the working directory's services read at (its AoVivo).
    if (!parser.isSet(QStringLiteral("intervalo-leitura")))
        if (const auto lines = qm::readTextLines(qm::WorkDir{dados}.settingsPath()))
            if (const auto secs = qm::liveIntervalSetting(*lines); secs && *secs > 0)
                pollSeconds = *secs;

#ifdef Q_OS_UNIX
    // SIGINT and SIGTERM are taken by one thread, which stops the server; the
    // others never see them.
    sigset_t stopSignals;
    // Blocked here, before BoardService and the server start their threads, so every thread
    // inherits the mask. Only the stopper's sigwait then receives the signals.
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
#endif

    qm::web::BoardOptions options;
    options.dados = dados;
    options.pollSeconds = pollSeconds;
    qm::web::BoardService board(options);
    // The database is opened before binding, so an unreadable database exits before the port is
    // ever taken.
    if (!board.start(&error)) {
        err << error << Qt::endl;
        return 1;
    }
    // Holds board and access by reference. Both are declared earlier in main, so both outlive it.
    qm::web::WebServer server(board, access);
    if (!server.bind(host, port, &error)) {
        err << error << Qt::endl;
        return 1;
    }
    // An IPv6 address gets its brackets back so the printed URL is valid. The port comes from the
    // server rather than from the option.
    err << "Quadro em http://" << (host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host)
        << ':' << server.port() << "/ (diretorio " << dados << ")" << Qt::endl;
#ifdef Q_OS_UNIX
    // Waits for SIGINT or SIGTERM, then ends serve from outside the serving thread.
    std::thread stopper([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        server.stop();
    });
    server.serve();
    // Served to the end by a signal, or the server failed: either way the
    // stopper is let go.
    pthread_kill(stopper.native_handle(), SIGTERM);
    // Joined before main returns, because the lambda captures server and stopSignals by reference.
    stopper.join();
#else
    server.serve();
#endif
    // Runs only after serve has returned, so the worker outlives the serving loop.
    board.stop();
    err << "Quadro encerrado" << Qt::endl;
    return qm::kExitOk;
}
