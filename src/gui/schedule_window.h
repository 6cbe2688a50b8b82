#pragma once
// The scheduled-collection window `TFColAut` ("Vanteko QM-7305 - Coleta
// Automatica"): five slots with their units, times and enable boxes, the period
// fields, the reset option and the status of the schedule. Its timer ticks on
// the GUI thread; the collections it starts run on the station thread, one at a
// time with every other operation.

#include "core/schedule/scheduler.h"
#include "core/settings/machine_list.h"
#include "gui/dialogs.h"
#include "gui/other_windows.h"

#include <QTimer>

class QCheckBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;

namespace qm::gui {

class StationHost;

// The indicator's fills: dark green while off, blinking to bright green while on.
constexpr unsigned kShapeDarkGreen = 0x245B2C; // 0x00BBGGRR
constexpr unsigned kShapeBrightGreen = 0x00FF00;

class ScheduleWindow : public HiddenWindow {
    Q_OBJECT
public:
    // `mainWindow` holds the machine list `ListBox1` and the button `Button17`.
    ScheduleWindow(StationHost &host, QWidget *mainWindow);

    // Loads the schedule once the main window's start-up has run.
    void FormCreate();

    const Schedule &schedule() const { return schedule_; }
    unsigned shapeColor() const { return shapeColor_; }

public slots:
    void Timer1Timer();
    void SaveSlotClick(int n);           // Button1Click, Button3Click, ... Button9Click
    void CollectSlotClick(int n);        // Button2Click, Button4Click, ... Button10Click
    void CheckBoxChange(int n, bool on); // CheckBox1Change to CheckBox5Change
    void Edit6Exit();
    // A slot's time field is left: a time the slot can fire at is kept and
    // saved; any other text is refused with W059 and the field shows the last one.
    void TimeExit(int n);
    void FormDeactivate();
    void ckbHabilitaResetMouseDown();

signals:
    // The schedule was loaded at creation (tests wait for it).
    void loaded();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void readFields();   // the window's fields into the schedule
    void showSchedule(); // the schedule into the window's fields
    void showNext();
    void setShape(unsigned bgr);
    void StartTimerIfEnabled(int n);
    void StopTimerIfNoneEnabled();
    MachineList mainMachineList() const;
    QString settingsPath() const;

    StationHost &host_;
    QWidget *main_;
    GuiOperator op_;
    Schedule schedule_;
    Scheduler scheduler_;
    QTimer *timer_;
    QListWidget *lists_[kSlotCount] = {};
    QLineEdit *times_[kSlotCount] = {};
    QCheckBox *enables_[kSlotCount] = {};
    QLineEdit *period_ = nullptr, *next_ = nullptr, *end_ = nullptr;
    QDateEdit *date_ = nullptr;
    QCheckBox *reset_ = nullptr;
    QFrame *shape_ = nullptr;
    QLabel *status_ = nullptr;
    unsigned shapeColor_ = kShapeDarkGreen;
    bool showing_ = false;
    // The times last accepted in each slot's field: what a refused text goes back to.
    QString acceptedTimes_[5];
    bool deactivating_ = false;
};

} // namespace qm::gui
