#include "gui/other_windows.h"

#include "gui/database_window.h"
#include "gui/due_list_window.h"
#include "gui/fault_log_window.h"
#include "gui/maintenance_window.h"
#include "gui/schedule_window.h"

namespace qm::gui {

HiddenWindow::HiddenWindow(const QString &className, const QString &instanceName, const QString &title, QSize client)
    : QWidget(nullptr), className_(className)
{
    setObjectName(instanceName);
    setWindowTitle(title);
    resize(client);
    // They never end the program: only the main window does.
    setAttribute(Qt::WA_QuitOnClose, false);
}

std::vector<HiddenWindow *> createOtherWindows(StationHost &host, QWidget *mainWindow)
{
    auto *dataBase = new DatabaseWindow(host, mainWindow);
    dataBase->FormCreate();
    auto *colAut = new ScheduleWindow(host, mainWindow);
    colAut->FormCreate();
    auto *manut = new MaintenanceWindow(host);
    manut->FormCreate();
    auto *sinal = new DueListWindow(host);
    sinal->FormCreate();
    return {
        dataBase,
        colAut,
        manut,
        sinal,
        new FaultLogWindow(host, mainWindow),
    };
}

} // namespace qm::gui
