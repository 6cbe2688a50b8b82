#include "gui/other_windows.h"

#include "gui/database_window.h"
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
    return {
        dataBase,
        colAut,
        new HiddenWindow(QStringLiteral("TFrmManut"), QStringLiteral("FrmManut"), QStringLiteral("FrmManut"),
                         {558, 288}),
        new HiddenWindow(QStringLiteral("TfrmSinal"), QStringLiteral("frmSinal"), QStringLiteral("Sinalizacao"),
                         {550, 240}),
        new HiddenWindow(QStringLiteral("TfrmFalhas"), QStringLiteral("frmFalhas"),
                         QStringLiteral("Relatorio de Falhas"), {770, 330}),
    };
}

} // namespace qm::gui
