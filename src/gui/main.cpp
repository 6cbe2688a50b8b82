// qm7305: the desktop program.

#include "core/common/text_file.h"
#include "core/settings/settings_file.h"
#include "core/common/clock.h"
#include "core/store/work_dir_setup.h"
#include "gui/program.h"
#include "sim/sim_bus.h"
#include "sim/sim_network.h"
#include "sim/switching_port.h"

#include <QApplication>
#include <QDir>
#include <QTextStream>

using namespace qm;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    gui::installTranslations(app);
    const auto options = gui::parseOptions(app.arguments());
    if (!options) {
        QTextStream(stderr) << gui::usage();
        return 2;
    }
    const QString dados = options->dados.isEmpty()
                              ? QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("dados"))
                              : options->dados;

    // Trying the program on the simulator needs no installation step.
    if (options->simulate > 0 && !QDir(dados).exists()) {
        QString error;
        if (!makeWorkDir(dados, &error)) {
            QTextStream(stderr) << error << Qt::endl;
            return 1;
        }
    }

    SystemClock clock;
    sim::SimNetwork network(options->simulate);
    sim::SwitchingPort port(options->simulate > 0 ? std::make_unique<sim::SimBus>(clock, network) : nullptr);
    network.prepareDemo();
    // The simulated units were configured like the PC at some earlier time.
    if (const auto lines = readTextLines(WorkDir{dados}.settingsPath()))
        if (const auto config = settings::toWholeNumber(settings::value(*lines, QStringLiteral("Config"))))
            network.configureUnits(uint8_t(*config & 0xFF));

    gui::Program program(port, clock, WorkDir{dados}, options->fixedTiming ? Timing::Fixed : Timing::Adaptive);
    program.start();
    return app.exec();
}
