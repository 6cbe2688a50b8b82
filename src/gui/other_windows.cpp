#include "gui/other_windows.h"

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

std::vector<HiddenWindow *> createOtherWindows()
{
    return {
        new HiddenWindow(QStringLiteral("TFDataBase"), QStringLiteral("FDataBase"),
                         QStringLiteral("Vanteko Q-7305   Tabela Horimetro"), {863, 348}),
        new HiddenWindow(QStringLiteral("TFColAut"), QStringLiteral("FColAut"),
                         QStringLiteral("Vanteko QM-7305 - Coleta Automatica"), {640, 420}),
        new HiddenWindow(QStringLiteral("TFrmManut"), QStringLiteral("FrmManut"), QStringLiteral("FrmManut"),
                         {558, 288}),
        new HiddenWindow(QStringLiteral("TfrmSinal"), QStringLiteral("frmSinal"), QStringLiteral("Sinalizacao"),
                         {550, 240}),
        new HiddenWindow(QStringLiteral("TfrmFalhas"), QStringLiteral("frmFalhas"),
                         QStringLiteral("Relatorio de Falhas"), {770, 330}),
    };
}

} // namespace qm::gui
