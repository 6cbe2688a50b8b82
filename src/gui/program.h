#pragma once
// The program: its options, Qt's own Brazilian Portuguese texts for the
// standard dialogs, and its windows with the station thread.

#include "gui/live_timer.h"
#include "gui/main_window.h"
#include "gui/other_windows.h"
#include "gui/station_host.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

class QCoreApplication;

namespace qm::gui {

struct Options {
    QString dados;    // working directory; empty: `dados` beside the program
    int simulate = 0; // > 0: the port list offers "SIM" with this many units
    bool fixedTiming = false;
};

struct CommandLine {
    enum class Action { Run, Help, Version, Usage };
    Action action = Action::Run;
    Options options;
    QString error; // why the line is wrong (Usage)
};

// Needs no application object: --help and --version are answered before the
// QApplication, which aborts without a display, is made.
CommandLine parseOptions(const QStringList &args);
QString usage();

// Said (exit 1) when the window cannot be shown: no display to show it on, or
// no platform plugin that can reach one.
inline const QString kNoDisplay =
    QStringLiteral("qm7305: nao ha tela para a janela (nenhuma sessao grafica: DISPLAY e WAYLAND_DISPLAY vazios ou "
                   "inacessiveis). Rode-o numa sessao grafica, ou use qm7305-cli na linha de comando.");

// Loads qtbase_pt_BR, so that standard buttons read "Sim", "Nao", "Cancelar".
bool installTranslations(QCoreApplication &app);

class Dialogs;

// A working directory that does not exist is named once, with the offer to make
// it as `qm7305-cli init` does, instead of one message for each file missing in
// it. True when the directory is there afterwards (`*made` when it was made now).
bool offerMissingWorkDir(const QString &dir, Dialogs &dialogs, bool *made = nullptr);
QString missingWorkDirQuestion(const QString &dir);

// The station thread and the six windows. Closing the main window ends the
// event loop once the station has stopped: the program must not outlive its
// window, whatever other (hidden) windows it holds.
class Program {
public:
    Program(Port &port, Clock &clock, WorkDir dir, Timing timing = Timing::Adaptive);
    ~Program();

    // Creates the windows in the program's order, the main window's start-up
    // first, and shows the main window.
    void start();

    StationHost &host() { return host_; }
    MainWindow &mainWindow() { return form1_; }
    LiveTimer &liveTimer() { return live_; }

private:
    StationHost host_;
    MainWindow form1_;
    LiveTimer live_;
    std::vector<std::unique_ptr<HiddenWindow>> others_;
};

} // namespace qm::gui
