#pragma once
// The main window `TForm1`: the frame with its seven tabs (each tab with its
// widgets and handlers in a file of its own), the machine list, the three
// status lines and the wiring; the window mirrors the view state.

#include "gui/station_host.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTabWidget;

namespace qm {
class Port;
}

namespace qm::gui {

class AdminTab;
class ColetarTab;
class ConfigurarTab;
class ManutTab;
class ParcialTab;
class OeeWindow;
class PlantWindow;
class ShiftCalendarWindow;

inline const QString kMainTitle = QStringLiteral("Vanteko QM-7305 - Principal            ModBus RTU ");

class MainWindow : public QWidget {
    Q_OBJECT
public:
    // `port` is asked only for the names of the ports present, which is safe
    // from the GUI thread.
    MainWindow(StationHost &host, const Port &port, QWidget *parent = nullptr);

    // The start-up of the window (machine list, settings, port list, machine table).
    void FormCreate();

public slots:
    void btAboutClick();
    void Button20Click();
    void ListBox1Click();
    // A line chosen in `cbLinha`: the station shows its machines and rows.
    void cbLinhaChange(int index);
    // The database path changed: the lines it holds are read again.
    void databaseChanged();
    // "Todas as linhas": the window of every line's figures.
    void btTodasLinhasClick();
    PlantWindow *plantWindow() const { return plant_; }
    // "OEE" and "Turnos": the production figures and the line's shift calendar.
    void btOeeClick();
    void btTurnosClick();
    OeeWindow *oeeWindow() const { return oee_; }
    ShiftCalendarWindow *shiftWindow() const { return shifts_; }

signals:
    // The window has closed and the station has stopped: the program ends.
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildResultData(QWidget *page);
    void buildFalhas(QWidget *page);

    void mirrorText(const QString &name, const QString &value);
    void mirrorColor(const QString &name, const QString &color);
    void mirrorChecked(const QString &name, bool on);
    void mirrorValue(const QString &name, int value);
    void applySnapshot(const StationSnapshot &snap);
    void setBusy(bool busy);
    // Fills the line selector with the database's lines and `current`; shown
    // only when that makes more than one.
    void showLines(const QStringList &lines, const QString &current);
    // The operations that talk to units follow host_.unitsOff().
    void applyUnitsOff();

    StationHost &host_;
    const Port &port_;
    QTabWidget *tabs_ = nullptr;
    QListWidget *list_ = nullptr;
    ConfigurarTab *configurar_ = nullptr;
    AdminTab *admin_ = nullptr;
    ColetarTab *coletar_ = nullptr;
    ParcialTab *parcial_ = nullptr;
    ManutTab *manut_ = nullptr;
    QList<QWidget *> deviceControls_;
    QList<QWidget *> unitControls_; // talk to units, or write this line's machine list
    QComboBox *lines_ = nullptr;
    QLabel *linesLabel_ = nullptr;
    QPushButton *allLines_ = nullptr;
    PlantWindow *plant_ = nullptr; // made on first use
    OeeWindow *oee_ = nullptr;     // likewise
    ShiftCalendarWindow *shifts_ = nullptr;
    QString ownLine_; // the working directory's line (`Linha`)
    bool withoutPort_ = false;
    bool closeWhenIdle_ = false;
    bool updatingList_ = false;
    bool listClickServed_ = false; // the selection was rebuilt since the last press in the list
};

} // namespace qm::gui
