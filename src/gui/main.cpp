// qm7305: the desktop program.

#include "core/common/regional.h"
#include "core/common/text_file.h"
#include "core/settings/settings_file.h"
#include "core/common/clock.h"
#include "core/store/work_dir_setup.h"
#include "gui/dialogs.h"
#include "gui/program.h"
#include "sim/sim_bus.h"
#include "sim/sim_network.h"
#include "sim/sim_state.h"
#include "sim/switching_port.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTimer>
#include <QTextStream>

using namespace qm;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    useRegionalLocale();
    gui::installTranslations(app);
    const auto options = gui::parseOptions(app.arguments());
    if (!options) {
        QTextStream(stderr) << gui::usage();
        return 2;
    }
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
