#pragma once
// The tab "Falhas" of the main window: polling the selected units for watchdog
// faults on demand ("Verificar Falhas") or every N minutes (`Timer2`), the kind
// of alert with its window, and the button that shows the fault log window.

#include "core/faults/fault_poll.h"

#include <QWidget>
#include <atomic>
#include <memory>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTimer;

namespace qm::gui {

class FaultAlertWindow;
class QtSoundPlayer;
class StationHost;

class FalhasTab : public QWidget {
    Q_OBJECT
public:
    FalhasTab(StationHost &host, QWidget *parent = nullptr);
    ~FalhasTab() override;

    // The alert sound; tests put a recording player in.
    void setSoundPlayer(SoundPlayer *player) { sound_ = player; }
    QTimer &timer2() { return *timer2_; }
    FaultAlertWindow &alertWindow() { return *alert_; }
    // The controls that start device work.
    QList<QWidget *> deviceControls() const;

public slots:
    void btVerificaFalhaClick();
    void btFalhasClick();
    void btAbrirFrmFalhaClick();
    void Timer2Timer();

private:
    // Runs `step` on the alert's state on the station thread, then shows the
    // alert as it left it.
    void runOnAlarm(std::function<void(Station &, FaultAlarm &, SoundPlayer &)> step);
    // The fields the station reads, as the operator left them. Runs on the
    // station thread, so it touches nothing of the tab.
    static void pushControls(Station &s, const QString &interval, bool popup, bool sound);

    StationHost &host_;
    QPushButton *verify_, *open_, *toggle_;
    QLineEdit *interval_;
    QCheckBox *popup_, *soundBox_;
    QTimer *timer2_;
    QtSoundPlayer *player_;
    SoundPlayer *sound_;
    FaultAlertWindow *alert_;
    // Touched on the station thread only.
    std::shared_ptr<FaultPolling> polling_ = std::make_shared<FaultPolling>();
    std::shared_ptr<FaultAlarm> alarm_ = std::make_shared<FaultAlarm>();
    // Minutes ticked while no tick was served yet (an operation held the station).
    std::shared_ptr<std::atomic<int>> pendingTicks_ = std::make_shared<std::atomic<int>>(0);
};

} // namespace qm::gui
