#include "gui/other_windows.h"

#include "gui/fault_log_window.h"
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
    auto *colAut = new ScheduleWindow(host, mainWindow);
    colAut->FormCreate();
    return {
        new HiddenWindow(QStringLiteral("TFDataBase"), QStringLiteral("FDataBase"),
                         QStringLiteral("Vanteko Q-7305   Tabela Horimetro"), {863, 348}),
        colAut,
        new HiddenWindow(QStringLiteral("TFrmManut"), QStringLiteral("FrmManut"), QStringLiteral("FrmManut"),
                         {558, 288}),
        new HiddenWindow(QStringLiteral("TfrmSinal"), QStringLiteral("frmSinal"), QStringLiteral("Sinalizacao"),
                         {550, 240}),
        new FaultLogWindow(host, mainWindow),
    };
}

} // namespace qm::gui
