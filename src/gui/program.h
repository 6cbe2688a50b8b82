#pragma once
// What the program entry needs besides the windows: the options and Qt's own
// Brazilian Portuguese texts for the standard dialogs.

#include <QString>
#include <optional>

class QCoreApplication;

namespace qm::gui {

struct Options {
    QString dados;      // working directory; empty: `dados` beside the program
    int simulate = 0;   // > 0: the port list offers "SIM" with this many units
    bool fixedTiming = false;
};

// nullopt on a malformed command line.
std::optional<Options> parseOptions(const QStringList &args);
QString usage();

// Loads qtbase_pt_BR, so that standard buttons read "Sim", "Nao", "Cancelar".
bool installTranslations(QCoreApplication &app);

} // namespace qm::gui
