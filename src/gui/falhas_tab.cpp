/*
 * Drives fault polling and the fault alert from the GUI. Each station-side step runs through
 * host_.run and gets copies of the field values and of the shared_ptr state (polling_, alarm_,
 * pendingTicks_), so that state outlives the tab while a queued step still holds it. runOnAlarm
 * adds a GUI step that shows the alert as the station left it. The minute timer counts ticks in
 * pendingTicks_, so ticks that arrive while the station is busy merge into a single poll over
 * several minutes. The station switches the timer through polling_->switchTimer, queued back to
 * the host's thread.
 */
#include "gui/falhas_tab.h"
#include "gui/tab_widgets.h"

#include "core/station.h"
#include "gui/fault_alert_window.h"
#include "gui/fault_log_window.h"
#include "gui/sound_player.h"
#include "gui/station_host.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <optional>

namespace qm::gui {

FalhasTab::FalhasTab(StationHost &host, QWidget *parent)
    : QWidget(parent), host_(host), timer2_(new QTimer(this)), player_(new QtSoundPlayer(this)), sound_(player_),
      alert_(new FaultAlertWindow(this))
{
    setObjectName(QStringLiteral("FalhasTab"));
    verify_ = button(QStringLiteral("btVerificaFalha"), QStringLiteral("Verificar Falhas"),
                     QStringLiteral("Coleta Falhas geradas somente apos estouro do WDT(cao de guarda)"));
    open_ = button(QStringLiteral("btAbrirFrmFalha"), kOpenFaults);
    auto *state = new QVBoxLayout;
    state->addWidget(verify_);
    state->addWidget(open_);
    auto *stateGroup = new QGroupBox(QStringLiteral("Estado dos Servos"));
    stateGroup->setLayout(state);

    interval_ = new QLineEdit;
    interval_->setObjectName(kTeFalhas);
    interval_->setMaximumWidth(110);
    interval_->setToolTip(QStringLiteral("Selecione os servos na lista, entre com o intervalo em minutos,\n"
                                         "escolha o tipo de alerta (tela ou som) e clique em Ativar.\n"
                                         "Para parar o som, clique em Reconhecer ou feche a janela de alerta."));
    QPalette p = interval_->palette();
    // The interval field starts in the colour used while polling is off.
    p.setColor(QPalette::Base, QColor::fromString(kPollingOffColor));
    interval_->setPalette(p);
    popup_ = new QCheckBox(QStringLiteral("Sinalizar falha na tela"));
    popup_->setObjectName(kCkbSinalPopup);
    soundBox_ = new QCheckBox(QStringLiteral("Ativar som"));
    soundBox_->setObjectName(kCkbSom);
    toggle_ = button(kBtFalhas, kActivate);
    auto *interval = new QGridLayout;
    interval->addWidget(interval_, 0, 0);
    interval->addWidget(new QLabel(QStringLiteral("Miniutos")), 0, 1);
    interval->addWidget(popup_, 1, 0, 1, 2);
    interval->addWidget(soundBox_, 2, 0, 1, 2);
    interval->addWidget(toggle_, 3, 0);
    auto *intervalGroup = new QGroupBox(QStringLiteral("Coleta por Intervalo"));
    intervalGroup->setLayout(interval);

    auto *g = new QGridLayout(this);
    g->setContentsMargins(0, 0, 0, 0);
    g->addWidget(stateGroup, 0, 0);
    g->addWidget(intervalGroup, 0, 1);
    g->setRowStretch(1, 1);

    timer2_->setObjectName(QStringLiteral("Timer2"));
    // One tick per minute: each tick adds one to pendingTicks_, the minute count a poll receives.
    timer2_->setInterval(60000);
    connect(timer2_, &QTimer::timeout, this, &FalhasTab::Timer2Timer);
    connect(verify_, &QPushButton::clicked, this, &FalhasTab::btVerificaFalhaClick);
    connect(toggle_, &QPushButton::clicked, this, &FalhasTab::btFalhasClick);
    connect(open_, &QPushButton::clicked, this, &FalhasTab::btAbrirFrmFalhaClick);
    // Both alert signals change alarm_ on the station; runOnAlarm then refreshes the window from
    // the result.
    connect(alert_, &FaultAlertWindow::acknowledgeRequested, this, [this] {
        runOnAlarm([](Station &, FaultAlarm &alarm, SoundPlayer &sound) { acknowledgeFaults(alarm, sound); });
    });
    connect(alert_, &FaultAlertWindow::dismissed, this, [this] {
        runOnAlarm([](Station &, FaultAlarm &alarm, SoundPlayer &sound) { dismissFaultAlert(alarm, sound); });
    });
    // Unchecked, the window closes or the sound stops now, not at the next poll.
    for (QCheckBox *box : {popup_, soundBox_})
        connect(box, &QCheckBox::toggled, this, [this] {
            // The fields are read here on the GUI thread and copied into the step, so the station
            // side reads no widget.
            const QString interval = interval_->text();
            const bool popup = popup_->isChecked(), sound = soundBox_->isChecked();
            runOnAlarm([interval, popup, sound](Station &s, FaultAlarm &alarm, SoundPlayer &player) {
                pushControls(s, interval, popup, sound);
                faultAlertOptionsChanged(s, alarm, player);
            });
        });

    // The station switches the minute timer; the timer lives on this thread,
    // and the tab may be gone by the time the switch arrives.
    QPointer<QTimer> timer = timer2_;
    StationHost *hostPtr = &host_;
    // hostPtr is the context object: the lambda is queued to the host's thread and is not run if
    // the host is destroyed first.
    polling_->switchTimer = [hostPtr, timer](bool on) {
        QMetaObject::invokeMethod(
            hostPtr,
            [timer, on] {
                if (!timer)
                    return;
                // Restarted: a whole minute runs before the first tick.
                timer->stop();
                if (on)
                    timer->start();
            },
            Qt::QueuedConnection);
    };
}

FalhasTab::~FalhasTab() = default;

QList<QWidget *> FalhasTab::deviceControls() const
{
    return {verify_};
}

void FalhasTab::pushControls(Station &s, const QString &interval, bool popup, bool sound)
{
    // Only what changed, so the mirror does not move the cursor of a field being typed in.
    if (s.view.text(kTeFalhas) != interval)
        s.view.setText(kTeFalhas, interval);
    if (s.view.checked(kCkbSinalPopup) != popup)
        s.view.setChecked(kCkbSinalPopup, popup);
    if (s.view.checked(kCkbSom) != sound)
        s.view.setChecked(kCkbSom, sound);
}

void FalhasTab::runOnAlarm(std::function<void(Station &, FaultAlarm &, SoundPlayer &)> step)
{
    // The pointers and alarm_ are copied before queueing, so the step reads no member of the tab
    // while it runs.
    SoundPlayer *player = sound_;
    FaultAlertWindow *window = alert_; // a child of this tab: there while the step may run
    host_.run(this, [step = std::move(step), player, window, alarm = alarm_](Station &s) -> StationHost::GuiStep {
        step(s, *alarm, *player);
        // The alert is copied when the station step ends; showAlert ignores it if a newer revision
        // was applied already.
        return [window, alert = alarm->alert] { window->showAlert(alert); };
    });
}

void FalhasTab::btVerificaFalhaClick()
{
    const QString interval = interval_->text();
    const bool popup = popup_->isChecked(), sound = soundBox_->isChecked();
    runOnAlarm([interval, popup, sound](Station &s, FaultAlarm &alarm, SoundPlayer &player) {
        pushControls(s, interval, popup, sound);
        qm::btVerificaFalhaClick(s, alarm, player);
    });
}

void FalhasTab::btFalhasClick()
{
    const QString interval = interval_->text();
    const bool popup = popup_->isChecked(), sound = soundBox_->isChecked();
    // No GUI step follows, so the tab's widgets stay as they are.
    host_.run([interval, popup, sound, polling = polling_, pending = pendingTicks_](Station &s) {
        pushControls(s, interval, popup, sound);
        // Ticks of the earlier timer that were not served yet belong to it.
        pending->store(0);
        qm::btFalhasClick(s, *polling);
    });
}

void FalhasTab::Timer2Timer()
{
    // No poll while the units are off: its rows would carry the line shown.
    if (host_.unitsOff())
        return;
    // A tick waiting behind an operation takes this minute with it: one poll at most.
    if (pendingTicks_->fetch_add(1) > 0)
        return;
    // popup and sound are taken at tick time; the interval is read only when the step runs.
    const bool popup = popup_->isChecked(), sound = soundBox_->isChecked();
    StationHost *host = &host_;
    QPointer<QLineEdit> field(interval_);
    runOnAlarm([host, field, popup, sound, polling = polling_, pending = pendingTicks_](Station &s, FaultAlarm &alarm,
                                                                                        SoundPlayer &player) {
        // exchange takes every minute counted so far. If an operation held the station for three
        // ticks, the first queued this poll and the next two only raised the count, so one poll
        // runs with minutes 3.
        const int minutes = pending->exchange(0);
        // Zero means btFalhasClick reset the count after this poll was queued, so the poll is
        // dropped.
        if (minutes <= 0)
            return;
        // The interval as the field holds it now, read on the GUI thread; a tab
        // already gone (the program closing) polls no more.
        std::optional<QString> interval;
        host->callOnGui([field, &interval] {
            if (field)
                interval = field->text();
        });
        // With the tab gone, interval stays empty; the minutes already taken by exchange are not
        // polled.
        if (!interval)
            return;
        pushControls(s, *interval, popup, sound);
        qm::Timer2Timer(s, *polling, alarm, player, minutes);
    });
}

void FalhasTab::btAbrirFrmFalhaClick()
{
    FaultLogWindow *log = nullptr;
    // The fault log window is looked up among top-level widgets; if several match, the last one
    // listed is used, and with none the click does nothing.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *f = qobject_cast<FaultLogWindow *>(w))
            log = f;
    if (!log)
        return;
    // openTable runs on every click, before the window is shown or hidden.
    log->openTable();
    if (log->isVisible()) {
        log->hide();
        open_->setText(kOpenFaults);
    } else {
        log->show();
        log->raise();
        log->activateWindow();
        // The button then offers the opposite action from the window's new state.
        open_->setText(kCloseFaults);
    }
}

} // namespace qm::gui
