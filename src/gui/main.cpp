// qm7305: the desktop program.

#include "core/common/clock.h"
#include "core/common/command_line.h"
#include "core/common/regional.h"
#include "core/common/text_file.h"
#include "core/settings/settings_file.h"
#include "core/settings/work_dir_setup.h"
#include "gui/dialogs.h"
#include "gui/program.h"
#include "sim/sim_bus.h"
#include "sim/sim_network.h"
#include "sim/sim_state.h"
#include "sim/switching_port.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTextStream>
#include <QTimer>
#include <cstdlib>
#include <vector>

using namespace qm;

namespace {

// What Qt says while it looks for a display: kept, and said only if it finds one
// (its warnings then matter); without one Qt gives up with a fatal message,
// which ends the program with kNoDisplay instead of an abort.
struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};
std::vector<HeldMessage> heldMessages;

void holdWhileStarting(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtFatalMsg) {
        QTextStream(stderr) << gui::kNoDisplay << Qt::endl;
        std::_Exit(kExitFailed);
    }
    heldMessages.push_back({type, QByteArray(context.category ? context.category : "default"), text});
}

} // namespace

int main(int argc, char **argv)
{
    // Answered before the QApplication is made: it aborts without a display.
    const gui::CommandLine line = gui::parseOptions(argumentList(argc, argv));
    switch (line.action) {
    case gui::CommandLine::Action::Help:
        QTextStream(stdout) << gui::usage();
        return kExitOk;
    case gui::CommandLine::Action::Version:
        QTextStream(stdout) << "qm7305 " << QM_VERSION << Qt::endl;
        return kExitOk;
    case gui::CommandLine::Action::Usage:
        QTextStream(stderr) << line.error << Qt::endl << gui::usage();
        return kExitUsage;
    case gui::CommandLine::Action::Run:
        break;
    }
    const gui::Options *const options = &line.options;
    const QtMessageHandler qtHandler = qInstallMessageHandler(holdWhileStarting);
    QApplication app(argc, argv);
    qInstallMessageHandler(qtHandler);
    for (const HeldMessage &m : heldMessages)
        qt_message_output(m.type, QMessageLogContext(nullptr, 0, nullptr, m.category.constData()), m.text);
    heldMessages.clear();
    useRegionalLocale();
    gui::installTranslations(app);
    const WorkDirChoice where = options->dados.isEmpty()
                                    ? chooseWorkDir(QCoreApplication::applicationDirPath(), userDataFolder())
                                    : WorkDirChoice{options->dados, false};
    const QString dados = where.dir;

    // Trying the program on the simulator needs no installation step, and an
    // installed program makes its working directory at the first start.
    bool made = false;
    if ((options->simulate > 0 || where.inUserData) && !QDir(dados).exists()) {
        QString error;
        if (!makeWorkDir(dados, &error)) {
            QTextStream(stderr) << error << Qt::endl;
            return 1;
        }
        made = where.inUserData;
    } else if (!QDir(dados).exists()) {
        // A folder given or found that is not there: one question, not a
        // message for every file it should hold.
        gui::Dialogs dialogs;
        if (!gui::offerMissingWorkDir(dados, dialogs, &made))
            return 1;
    }

    SystemClock clock;
    sim::SimNetwork network(options->simulate);
    sim::SwitchingPort port(options->simulate > 0 ? std::make_unique<sim::SimBus>(clock, network) : nullptr);
    sim::SimStateKeeper simState(network, options->simulate > 0 ? WorkDir{dados}.simStatePath() : QString());
    // The simulated units were configured like the PC at some earlier time.
    if (const auto lines = simState.resume() ? std::nullopt : readTextLines(WorkDir{dados}.settingsPath()))
        if (const auto config = settings::toWholeNumber(settings::value(*lines, QStringLiteral("Config"))))
            network.configureUnits(uint8_t(*config & 0xFF));

    gui::Program program(port, clock, WorkDir{dados}, options->fixedTiming ? Timing::Fixed : Timing::Adaptive);
    program.start();
    if (made)
        QTimer::singleShot(0, &program.mainWindow(), [&] {
            QMessageBox::information(&program.mainWindow(), QStringLiteral("Vanteko QM-7305"),
                                     QStringLiteral("Diretorio de trabalho criado em ")
                                         + QDir::toNativeSeparators(dados));
        });
    return app.exec();
}
