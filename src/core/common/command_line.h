#pragma once
// What the three programs share about their command lines: QCommandLineParser's
// refusals said in Portuguese, naming the option, and the exit codes.

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

namespace qm {

inline const QString kUnknownOption = QStringLiteral("Opcao desconhecida: %1");
inline const QString kMissingValue = QStringLiteral("Falta o valor da opcao %1");
inline const QString kUnexpectedValue = QStringLiteral("A opcao %1 nao leva valor");

// Exit codes of the programs.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1; // an operation failed (an E-message was shown)
constexpr int kExitUsage = 2;  // the command line is wrong
constexpr int kExitFault = 3;  // a poll found a unit with a watchdog fault

// The arguments as given, before any application object exists (QApplication
// aborts without a display, so that --help and --version are answered first).
QStringList argumentList(int argc, char **argv);

// Parses `args` (the program's name first); false with the reason in `*error`.
// Long options take their value as "--opt VALUE" or "--opt=VALUE".
bool parseCommandLine(QCommandLineParser &parser, const QStringList &args, QString *error);

} // namespace qm
