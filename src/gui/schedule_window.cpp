/*
 * Builds the scheduled-collection window and drives it. There are five slots, each with a unit
 * list, a time field, save and collect buttons and an enable box. One of them, kPeriodSlot, is
 * laid out with the period, end and date fields, and the other four are the shifts. The widgets
 * are the editing copy and schedule_ is the model: readFields copies the fields into schedule_
 * before saves, ticks and collections, and showSchedule copies the other way while showing_
 * silences the change handlers. A one-second timer runs while any slot is enabled. On each tick it
 * asks scheduler_ which slots are due, hands them to the station through host_.run, and publishes
 * the earliest next firing in host_.slotDueMs.
 */
#include "gui/schedule_window.h"
#include "gui/tab_widgets.h"

#include "core/common/regional.h"
#include "core/station.h"
#include "gui/station_host.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm::gui {

namespace {

// status_ shows kOff until the first timer tick, and again once every slot is disabled.
const QString kOff = QStringLiteral("Desativada");
const QString kOn = QStringLiteral("Ativada");

// Eight characters fit hh:mm:ss, the form of the period's default 00:00:00.
QLineEdit *timeField(const QString &name, const QString &text, const QString &hint = {})
{
    auto *e = new QLineEdit(text);
    e->setObjectName(name);
    e->setMaxLength(8);
    e->setMaximumWidth(80);
    if (!hint.isEmpty())
        e->setToolTip(hint);
    return e;
}

// Unpacks the 0x00BBGGRR layout of the kShape constants, with red in the low byte. For example,
// 0x00FF00 gives (0, 255, 0).
QColor fromBgr(unsigned bgr)
{
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

} // namespace

ScheduleWindow::ScheduleWindow(StationHost &host, QWidget *mainWindow)
    : HiddenWindow(QStringLiteral("TFColAut"), QStringLiteral("FColAut"),
                   QStringLiteral("Vanteko QM-7305 - Coleta Automatica"), {640, 420}),
      host_(host), main_(mainWindow), op_(host.dialogs()), timer_(new QTimer(this))
{
    timer_->setObjectName(QStringLiteral("Timer1"));
    // One tick per second, the resolution of the hh:mm:ss fields.
    timer_->setInterval(1000);
    connect(timer_, &QTimer::timeout, this, &ScheduleWindow::Timer1Timer);

    // The four shifts.
    auto *shifts = new QGridLayout;
    QPushButton *periodSave = nullptr, *periodCollect = nullptr;
    // Slots run from 1 to 5, and the arrays are indexed n - 1. The period slot builds the same
    // widgets but is placed in the period frame, not in a shift column.
    for (int n = 1; n <= 5; ++n) {
        const bool period = n == kPeriodSlot;
        const QString tag = period ? QStringLiteral("P1") : QStringLiteral("T%1").arg(n);
        auto *list = new QListWidget;
        list->setObjectName(QStringLiteral("ListBox%1").arg(n));
        list->setSelectionMode(n == 1 ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
        // Slot n gets the save button Button(2n-1) and the collect button Button(2n). For example,
        // slot 3 gets Button5 and Button6.
        auto *save = button(QStringLiteral("Button%1").arg(2 * n - 1), QStringLiteral("Salvar Selecao ") + tag,
                            QStringLiteral("Selecione os servos no formulario Principal em Selecionar Maquinas.\r\n"
                                           "Clique aqui para salvar essa selecao para coleta automatica."));
        auto *collect = button(QStringLiteral("Button%1").arg(2 * n), QStringLiteral("Coletar ") + tag,
                               period ? QStringLiteral("Coleta Manual do Periodo 1")
                                      : QStringLiteral("Coleta Manual do turno %1").arg(n));
        auto *time =
            timeField(QStringLiteral("Edit%1").arg(n), QString(),
                      period ? QStringLiteral("Horario que inicia a primeira coleta do dia.")
                             : QStringLiteral("Coloque aqui o horario, para coletar os dados automaticamente\r\n"
                                              "do turno %1.")
                                   .arg(n));
        auto *enable = new QCheckBox(QStringLiteral("Habilitar ") + tag);
        enable->setObjectName(QStringLiteral("CheckBox%1").arg(n));
        if (!period)
            enable->setToolTip(
                QStringLiteral("Marque para coletar automaticamente turno %1,\r\nno horario definido acima.").arg(n));
        lists_[n - 1] = list;
        times_[n - 1] = time;
        enables_[n - 1] = enable;
        // n is captured by value, so each widget reports its own slot.
        connect(save, &QPushButton::clicked, this, [this, n] { SaveSlotClick(n); });
        connect(collect, &QPushButton::clicked, this, [this, n] { CollectSlotClick(n); });
        connect(enable, &QCheckBox::toggled, this, [this, n](bool on) { CheckBoxChange(n, on); });
        if (period) {
            periodSave = save;
            periodCollect = collect;
            // The period slot's buttons are kept for the period grid, and the shift layout below
            // is skipped for it.
            continue;
        }
        const int col = n - 1;
        shifts->addWidget(new QLabel(QStringLiteral("Turno %1").arg(n)), 0, col);
        shifts->addWidget(list, 1, col);
        shifts->addWidget(save, 2, col);
        shifts->addWidget(collect, 3, col);
        shifts->addWidget(time, 4, col);
        shifts->addWidget(enable, 5, col);
    }
    auto *shiftPanel = new QGroupBox(QStringLiteral("Coleta Automatica por Turno"));
    shiftPanel->setLayout(shifts);

    // The period slot.
    period_ =
        timeField(QStringLiteral("Edit6"), QStringLiteral("00:00:00"),
                  QStringLiteral("Periodo : Intervalo de tempo no qual havera a\r\ncoleta de dados automaticamente. "
                                 "Exemplo coletar\r\na cada uma hora e meia ->  01:30:00 . "));
    next_ = timeField(QStringLiteral("Edit7"), QString(), QStringLiteral("A proxima coleta ocorrera nesta hora."));
    // Computed from "Inicio", "Periodo" and "Fim".
    next_->setReadOnly(true);
    end_ = timeField(QStringLiteral("Edit8"), QString(),
                     QStringLiteral("Nao coleta a partir deste horario.\r\nReinicia automaticamente no horario "
                                    "\"Inicio\"."));
    date_ = new QDateEdit(QDate::currentDate());
    date_->setObjectName(QStringLiteral("DtDataColeta"));
    // The date edit shows the locale's short format. showSchedule parses schedule_.date with the
    // same format, and readFields stores the displayed text back.
    date_->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    auto *periodGrid = new QGridLayout;
    // The period slot's list spans six rows at column 0. Captions go in column 1 and fields in
    // column 2.
    periodGrid->addWidget(lists_[4], 0, 0, 6, 1);
    const std::pair<const char *, QWidget *> rows[] = {{"Data da Coleta", date_},
                                                       {"Inicio", times_[4]},
                                                       {"Periodo", period_},
                                                       {"Proxima Coleta", next_},
                                                       {"Fim", end_}};
    int r = 0;
    for (const auto &[caption, w] : rows) {
        periodGrid->addWidget(new QLabel(QString::fromLatin1(caption)), r, 1);
        periodGrid->addWidget(w, r++, 2);
    }
    periodGrid->addWidget(periodSave, r, 1);
    periodGrid->addWidget(periodCollect, r, 2);
    // After the five rows r is 5, so the buttons sit on row 5 and the enable box on row 6.
    periodGrid->addWidget(enables_[4], r + 1, 1, 1, 2);
    auto *periodFrame = new QGroupBox(QStringLiteral("Coleta por Periodo"));
    periodFrame->setLayout(periodGrid);

    reset_ = new QCheckBox(QStringLiteral("Habilita Reset"));
    reset_->setObjectName(QStringLiteral("ckbHabilitaReset"));
    reset_->setToolTip(QStringLiteral("Reseta automaticamente apos coletar periodo ou turnos."));
    // The filter sees the mouse press before the box toggles (see eventFilter).
    reset_->installEventFilter(this);
    auto *counter = new QVBoxLayout;
    counter->addWidget(reset_);
    auto *counterGroup = new QGroupBox(QStringLiteral("Contador Pecas"));
    counterGroup->setLayout(counter);

    shape_ = new QFrame;
    shape_->setObjectName(QStringLiteral("Shape1"));
    shape_->setFixedSize(18, 18);
    shape_->setAutoFillBackground(true);
    status_ = new QLabel(kOff);
    status_->setObjectName(QStringLiteral("Label12"));
    auto *statusBox = new QHBoxLayout;
    statusBox->addWidget(shape_);
    statusBox->addWidget(status_, 1);
    auto *statusGroup = new QGroupBox(QStringLiteral("Status Coleta"));
    statusGroup->setLayout(statusBox);
    // Sets shapeColor_ to the dark fill, which Timer1Timer then flips between the two greens.
    setShape(kShapeDarkGreen);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(periodFrame, 2);
    auto *side = new QVBoxLayout;
    side->addWidget(counterGroup);
    side->addWidget(statusGroup);
    side->addStretch(1);
    bottom->addLayout(side, 1);
    auto *top = new QVBoxLayout(this);
    top->addWidget(shiftPanel);
    top->addLayout(bottom);

    // Typing 00:00:00 does not trigger this early recompute, but it still reaches Edit6Exit when
    // editing finishes.
    connect(period_, &QLineEdit::textEdited, this, [this](const QString &text) {
        // A whole period typed: the next time follows at once.
        if (text.size() == 8 && text != QLatin1String("00:00:00"))
            Edit6Exit();
    });
    connect(period_, &QLineEdit::editingFinished, this, &ScheduleWindow::Edit6Exit);
    // Each time field, including the period slot's start, is checked by TimeExit when it is left.
    for (int n = 1; n <= kSlotCount; ++n)
        connect(times_[n - 1], &QLineEdit::editingFinished, this, [this, n] { TimeExit(n); });
    // The period is anchored to its start and ends at "Fim": both move the next time.
    connect(times_[4], &QLineEdit::editingFinished, this, &ScheduleWindow::Edit6Exit);
    connect(end_, &QLineEdit::editingFinished, this, &ScheduleWindow::Edit6Exit);
}

QString ScheduleWindow::settingsPath() const
{
    return host_.station().dir.settingsPath();
}

MachineList ScheduleWindow::mainMachineList() const
{
    // What the operator sees and selected in the main window's list.
    MachineList m;
    // Without a main window, or without its ListBox1, an empty list comes back.
    auto *list = main_ ? main_->findChild<QListWidget *>(QStringLiteral("ListBox1")) : nullptr;
    if (!list)
        return m;
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        names << list->item(i)->text();
    m.setNames(names);
    for (int i = 0; i < list->count(); ++i)
        m.setSelected(i, list->item(i)->isSelected());
    // currentRow is -1 when no row is current.
    m.setCurrentItem(list->currentRow());
    return m;
}

void ScheduleWindow::FormCreate()
{
    // After the main window's start-up on the station thread, with its machine list.
    host_.run(this, [this](Station &s) -> StationHost::GuiStep {
        Schedule read;
        const CreateResult result = LoadScheduleWindow(read, s.dir.settingsPath(), s.machines, s.op);
        return [this, read, result] {
            // An unreadable file leaves schedule_ and the fields as they were built and starts no
            // timer. loaded is emitted either way.
            if (result != CreateResult::Unreadable) {
                schedule_ = read;
                // "Proxima Coleta" starts empty: the schedule's first tick fills it.
                showSchedule();
                // StartTimerIfEnabled returns once the timer is active, so scheduler_ is started
                // by the first enabled slot only.
                for (int n = 1; n <= kSlotCount; ++n)
                    StartTimerIfEnabled(n);
            }
            emit this->loaded();
        };
    });
}

void ScheduleWindow::readFields()
{
    // Copies each time as it stands in its field. Slot units are left alone, because the lists
    // only display them.
    for (int n = 1; n <= kSlotCount; ++n) {
        schedule_.slot(n).time = times_[n - 1]->text();
        schedule_.slot(n).enabled = enables_[n - 1]->isChecked();
    }
    schedule_.period = period_->text();
    schedule_.end = end_->text();
    schedule_.date = date_->text();
    schedule_.resetCounters = reset_->isChecked();
}

void ScheduleWindow::showSchedule()
{
    // While showing_ is set, CheckBoxChange records only the flag, and TimeExit and Edit6Exit
    // return at once, so filling the fields triggers no saves and no W059 messages.
    showing_ = true;
    for (int n = 1; n <= kSlotCount; ++n) {
        const ScheduleSlot &slot = schedule_.slot(n);
        lists_[n - 1]->clear();
        lists_[n - 1]->addItems(slot.units);
        times_[n - 1]->setText(slot.time);
        // The accepted times follow the loaded ones, so a refused edit later falls back to them.
        acceptedTimes_[n - 1] = slot.time;
        enables_[n - 1]->setChecked(slot.enabled);
    }
    period_->setText(schedule_.period);
    end_->setText(schedule_.end);
    // If the date cannot be parsed with the short format, the date edit keeps its current date.
    const QDate d = QLocale().toDate(schedule_.date, QLocale::ShortFormat);
    if (d.isValid())
        date_->setDate(d);
    reset_->setChecked(schedule_.resetCounters);
    showing_ = false;
}

void ScheduleWindow::showNext()
{
    next_->setText(schedule_.next);
}

void ScheduleWindow::setShape(unsigned bgr)
{
    // shapeColor_ keeps the BGR value, so Timer1Timer can tell which fill is showing.
    shapeColor_ = bgr;
    QPalette p = shape_->palette();
    p.setColor(QPalette::Window, fromBgr(bgr));
    shape_->setPalette(p);
}

void ScheduleWindow::StartTimerIfEnabled(int n)
{
    // A running timer is left alone, and scheduler_ is not restarted for a second enabled slot.
    if (!enables_[n - 1]->isChecked() || timer_->isActive())
        return;
    readFields();
    // Nothing before this moment fires.
    scheduler_.start(schedule_, host_.station().clock.wallTime());
    timer_->start();
}

void ScheduleWindow::StopTimerIfNoneEnabled()
{
    for (QCheckBox *b : enables_)
        if (b->isChecked())
            return;
    setShape(kShapeDarkGreen);
    status_->setText(kOff);
    timer_->stop();
    scheduler_.stop();
    // The maximum value tells the host that no slot is due.
    host_.slotDueMs = std::numeric_limits<qint64>::max();
}

void ScheduleWindow::CheckBoxChange(int n, bool on)
{
    // While a loaded schedule is being shown the fields are half filled: the
    // timer starts once all of them are.
    if (showing_) {
        schedule_.slot(n).enabled = on;
        return;
    }
    // The slot's time is checked as it stands in the field, not as it is in schedule_.
    const QString time = times_[n - 1]->text();
    if (on && !isSlotTime(n, time)) {
        // Enabled at a time it can never fire at: refused, not kept silently.
        op_.message(kW059);
        showing_ = true;
        enables_[n - 1]->setChecked(false);
        showing_ = false;
        schedule_.slot(n).enabled = false;
        return;
    }
    schedule_.slot(n).enabled = on;
    if (on) {
        // Enabling makes the field's time the accepted one.
        acceptedTimes_[n - 1] = time;
        schedule_.slot(n).time = time;
    }
    // Saved at once either way: the service and `schedule show` read the file.
    SaveSlotTime(schedule_, n, settingsPath(), op_);
    // Enabling starts the timer if it is idle. Disabling the last slot stops it and resets the
    // status.
    StartTimerIfEnabled(n);
    StopTimerIfNoneEnabled();
    if (n != kPeriodSlot)
        return;
    // The period slot switched: its next time appears or goes at once (what the
    // period's fields say was said when they were typed).
    const QDateTime now = host_.station().clock.wallTime();
    // Only enabling plans the period. Disabling just refreshes the text from scheduler_.
    if (on)
        scheduler_.planPeriod(schedule_, now);
    schedule_.next = nextCollectionText(schedule_, scheduler_, now);
    showNext();
}

void ScheduleWindow::Timer1Timer()
{
    // The status and the blink change on every tick, including the ones that wait below.
    status_->setText(kOn);
    setShape(shapeColor_ == kShapeDarkGreen ? kShapeBrightGreen : kShapeDarkGreen);
    // While any operation holds the line the tick waits: what falls due in the
    // meantime lies in (last tick, next tick] and fires right after it.
    if (host_.busy())
        return;
    // Likewise while the units are off: a collection now would store this
    // line's events under the name of the line shown.
    if (host_.unitsOff())
        return;
    // The fields are re-read on every tick, so edits take effect at the next second without a
    // save.
    readFields();
    const QDateTime now = host_.station().clock.wallTime();
    const std::vector<int> due = scheduler_.tick(schedule_, now);
    schedule_.next = nextCollectionText(schedule_, scheduler_, now);
    showNext();
    // The live readings give the line up before the next slot's second.
    qint64 nextMs = std::numeric_limits<qint64>::max();
    // The earliest next firing over all slots, in milliseconds since the epoch. If no slot has
    // one, the maximum stays.
    for (int n = 1; n <= kSlotCount; ++n)
        if (const auto next = scheduler_.nextFiring(schedule_, n, now))
            nextMs = std::min(nextMs, next->toMSecsSinceEpoch());
    host_.slotDueMs = nextMs;
    if (due.empty())
        return;
    // A copy goes to the station, so later edits to schedule_ do not change a run that is already
    // queued.
    const Schedule copy = schedule_;
    host_.run([copy, due](Station &s) {
        for (int n : due) {
            // stopRequested drops the due slots that remain in this run.
            if (s.stopRequested)
                break;
            RunScheduledSlot(s, copy, n);
        }
    });
}

void ScheduleWindow::SaveSlotClick(int n)
{
    readFields();
    // The selection is taken from the main window's ListBox1 at the moment of the click.
    const MachineList machines = mainMachineList();
    SaveSlot(schedule_, n, machines, settingsPath(), op_);
    FillSlotList(schedule_, n, machines, op_);
    // The widget is refilled from schedule_.slot(n).units as SaveSlot and FillSlotList left them.
    lists_[n - 1]->clear();
    lists_[n - 1]->addItems(schedule_.slot(n).units);
}

void ScheduleWindow::CollectSlotClick(int n)
{
    readFields();
    // The addresses and the reset flag are copied at click time, and only those copies reach the
    // station.
    const std::vector<uint8_t> units = schedule_.slot(n).SlotAddresses;
    const bool reset = schedule_.resetCounters;
    host_.run([n, units, reset](Station &s) { CollectSlot(s, n, units, reset); });
}

void ScheduleWindow::TimeExit(int n)
{
    if (showing_)
        return;
    QLineEdit *field = times_[n - 1];
    const QString time = field->text();
    // An unchanged time does nothing: it is not checked and not saved.
    if (time == acceptedTimes_[n - 1])
        return;
    // A refusal restores both the field and schedule_.slot(n).time, undoing anything readFields
    // copied in.
    if (!isSlotTime(n, time)) {
        op_.message(kW059);
        field->setText(acceptedTimes_[n - 1]);
        schedule_.slot(n).time = acceptedTimes_[n - 1];
        return;
    }
    acceptedTimes_[n - 1] = time;
    schedule_.slot(n).time = time;
    SaveSlotTime(schedule_, n, settingsPath(), op_);
}

void ScheduleWindow::Edit6Exit()
{
    if (showing_)
        return;
    readFields();
    // showNext then shows schedule_.next as ComputeNextCollection leaves it.
    ComputeNextCollection(schedule_, scheduler_, host_.station().clock.wallTime(), op_);
    showNext();
}

void ScheduleWindow::FormDeactivate()
{
    // A message box of this very save takes the focus too: one save at a time.
    if (deactivating_)
        return;
    deactivating_ = true;
    readFields();
    // The whole schedule state is saved each time the window loses activation (see changeEvent).
    SaveScheduleState(schedule_, settingsPath(), op_);
    deactivating_ = false;
}

void ScheduleWindow::ckbHabilitaResetMouseDown()
{
    // This runs on the press, before the box toggles, so readFields stores the state the box had
    // before the click.
    readFields();
    qm::ckbHabilitaResetMouseDown(schedule_, settingsPath(), op_);
}

bool ScheduleWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == reset_ && event->type() == QEvent::MouseButtonPress)
        ckbHabilitaResetMouseDown();
    // The press is not consumed, so the box still toggles.
    return HiddenWindow::eventFilter(watched, event);
}

void ScheduleWindow::changeEvent(QEvent *event)
{
    // Only a visible window that loses activation saves. Gaining activation, or a change while
    // hidden, does not.
    if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow())
        FormDeactivate();
    HiddenWindow::changeEvent(event);
}

void ScheduleWindow::closeEvent(QCloseEvent *event)
{
    // Closing only hides the window; the schedule keeps running.
    if (auto *b17 = main_ ? main_->findChild<QAbstractButton *>(QStringLiteral("Button17")) : nullptr)
        b17->setText(QStringLiteral("Abrir Coleta Turno"));
    hide();
    // ignore() cancels the close, so the widget and its timer stay alive.
    event->ignore();
}

} // namespace qm::gui
