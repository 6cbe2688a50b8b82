#include "core/faults/fault_poll.h"
#include "core/faults/fault_log.h"

#include "core/common/regional.h"
#include "core/device/registers.h"
#include "core/station.h"
#include "core/store/fault_rows.h"

#include <QRegularExpression>
#include <algorithm>

namespace qm {

namespace {
const QString kOffline = QStringLiteral("Off/ErroRx");

void switchOff(Station &s, FaultPolling &p)
{
    p.FaultPollingActive = false;
    if (p.switchTimer)
        p.switchTimer(false);
    s.view.setText(kBtFalhas, kActivate);
    s.view.setColor(kTeFalhas, kPollingOffColor);
}
} // namespace

QString faultStateText(uint8_t state)
{
    switch (state) {
    case 0:
        return QStringLiteral("ok");
    case 1:
        return QStringLiteral("Contador");
    case 2:
        return QStringLiteral("Horimetro");
    case 3:
        return QStringLiteral("Horim/Cont");
    default:
        return QString::number(state);
    }
}

IntervalCheck checkInterval(const QString &text, int *minutes)
{
    if (text.isEmpty())
        return IntervalCheck::Empty;
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    if (!whole.match(text).hasMatch())
        return IntervalCheck::NotANumber;
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok);
    // More digits than a number holds is still a number: out of range.
    if (!ok || v < 0 || v > 255)
        return IntervalCheck::OutOfRange;
    if (minutes)
        *minutes = int(v);
    return IntervalCheck::Ok;
}

bool btFalhasClick(Station &s, FaultPolling &p)
{
    if (s.selection.SelectedText.isEmpty()) {
        s.op.message(kW011);
        return false;
    }
    switch (checkInterval(s.view.text(kTeFalhas))) {
    case IntervalCheck::Empty:
        s.op.message(kW012);
        return false;
    case IntervalCheck::NotANumber:
        s.op.message(kW013);
        s.view.setText(kTeFalhas, QString());
        return false;
    case IntervalCheck::OutOfRange:
        s.op.message(kW014);
        s.view.setText(kTeFalhas, QString());
        return false;
    case IntervalCheck::Ok:
        break;
    }
    // The sound comes with the message box that stops it.
    if (s.view.checked(kCkbSom))
        s.view.setChecked(kCkbSinalPopup, true);
    if (p.FaultPollingActive) {
        switchOff(s, p);
        return true;
    }
    p.FaultPollingActive = true;
    // Counted afresh: the first poll follows one whole interval after switching on.
    p.FaultPollMinutes = 0;
    if (p.switchTimer)
        p.switchTimer(true);
    s.view.setText(kBtFalhas, kDeactivate);
    s.view.setColor(kTeFalhas, kPollingColor);
    return true;
}

bool Timer2Timer(Station &s, FaultPolling &p, FaultAlarm &alarm, SoundPlayer &sound, int minutes)
{
    if (!p.FaultPollingActive)
        return false;
    p.FaultPollMinutes += minutes;
    int interval = 0;
    if (checkInterval(s.view.text(kTeFalhas), &interval) != IntervalCheck::Ok) {
        // Once, not at every tick: polling stops until the operator switches it on again.
        switchOff(s, p);
        s.op.message(kW013);
        return false;
    }
    // "At least": an interval shortened below the minutes already counted polls now.
    if (p.FaultPollMinutes < interval)
        return false;
    p.FaultPollMinutes = 0;
    return btVerificaFalhaClick(s, alarm, sound);
}

bool WriteFaultState(Station &s, bool replied, qint64 *rowId)
{
    const uint8_t address = s.selection.currentAddress();
    const QString state = replied ? faultStateText(s.link.FrameBuffer[4]) : kOffline;
    FaultTable table(s.db);
    const QDateTime now = s.clock.wallTime();
    const auto id = table.append(address, s.machines.name(address), now, state);
    if (id && rowId)
        *rowId = *id;
    return id.has_value();
}

FaultPollRun PollSelectedUnits(Station &s)
{
    FaultPollRun run;
    if (!openFaultTable(s)) {
        s.op.message(kE038);
        run.failed = true;
        return run;
    }
    Selection &sel = s.selection;
    Link &link = s.link;
    const int count = sel.SelectedCount;
    for (sel.CurrentIndex = 1; sel.CurrentIndex <= count; ++sel.CurrentIndex) {
        if (s.stopRequested)
            break;
        // A unit that does not answer gets its row and the walk goes on; a port
        // that failed (its message shown) ends the poll: the next operation opens
        // it again, and until then no unit can be asked.
        link.takePortFailure();
        const bool replied = link.SendReadRequest(uint8_t(reg::FaultState), 1) && link.ReceiveReadReply();
        if (link.takePortFailure()) {
            run.failed = true;
            return run;
        }
        qint64 rowId = 0;
        if (!WriteFaultState(s, replied, &rowId)) {
            s.op.message(kE038);
            run.failed = true;
            return run;
        }
        const uint8_t address = sel.currentAddress();
        run.units.push_back(
            {address, s.machines.name(address), replied ? faultStateText(s.link.FrameBuffer[4]) : kOffline, rowId});
    }
    sel.CurrentIndex = count;
    return run;
}

bool btVerificaFalhaClick(Station &s, FaultAlarm &alarm, SoundPlayer &sound)
{
    if (!s.checkSelection(kW006, kW007))
        return false;
    if (!s.BuildSelection())
        return false;
    const QDateTime pollTime = s.clock.wallTime();
    const FaultPollRun run = PollSelectedUnits(s);
    // An unfinished poll says nothing of the units it did not reach: the alert stays as it is.
    if (run.failed)
        return false;
    const std::vector<UnitFaultState> &polled = run.units;
    s.view.setText(kEdit1, kPollDone);
    if (s.view.checked(kCkbSinalPopup)) {
        ShowFaultAlert(s, alarm, sound, polled, pollTime);
        return true;
    }
    // Unseen, a unit that recovered is still a new fault when it falls in fault again.
    std::erase_if(alarm.acknowledged, [&](const auto &known) {
        return std::none_of(polled.begin(), polled.end(), [&](const UnitFaultState &u) {
            return u.address == known.first && u.state == known.second;
        });
    });
    faultAlertOptionsChanged(s, alarm, sound);
    return true;
}

QString FaultAlert::text() const
{
    QStringList lines{heading};
    for (const FaultAlertRow &r : rows)
        lines << r.name + kAlertAddress + QString::number(r.address) + QStringLiteral(": ") + r.state + kAlertSince
                     + r.since;
    return lines.join(QLatin1Char('\n'));
}

QString faultAlertHeading(int units)
{
    return kE041 + (units == 1 ? kAlertOneUnit : kAlertUnits.arg(units));
}

std::vector<FaultAlertRow> faultAlertRows(Station &s, const std::vector<UnitFaultState> &polled,
                                          const QDateTime &pollTime, std::map<uint8_t, FaultRun> &runs)
{
    const QString pollText = regionalDate(pollTime.date()) + QLatin1Char(' ') + regionalTime(pollTime.time());
    std::vector<FaultAlertRow> rows;
    std::map<uint8_t, FaultRun> found;
    FaultRows table(s.db);
    bool told = false; // one message per poll, not one per unit
    for (const UnitFaultState &u : polled) {
        if (!u.fault())
            continue;
        FaultAlertRow row{u.address, u.name, u.state, pollText};
        // The run goes on when the unit had no "ok" row since the last alert
        // and the run's first row is still in the table.
        const auto known = runs.find(u.address);
        bool failed = false;
        if (u.rowId > 0 && known != runs.end() && known->second.lastId < u.rowId
            && !table.okBetween(u.address, known->second.lastId, u.rowId, &failed) && !failed
            && table.row(known->second.firstId)) {
            row.since = known->second.since;
            found[u.address] = {known->second.firstId, u.rowId, row.since};
            rows.push_back(row);
            continue;
        }
        const auto first = table.faultRunStart(u.address, &failed);
        if (first && first->readable && !first->Data_Tx.isEmpty()) {
            row.since = first->Data_Tx + QLatin1Char(' ') + first->Hora_Tx;
            if (u.rowId > 0)
                found[u.address] = {first->id, u.rowId, row.since};
        } else if (!told && (failed || first)) {
            // The poll's own row is in the table: a run that cannot be read is a fault of the table.
            s.op.message(failed ? kE038 : kE039);
            told = true;
        }
        rows.push_back(row);
    }
    runs = std::move(found);
    return rows;
}

namespace {

// Starts or stops the loop as the alert asks: it plays while the window lists
// a fault not acknowledged and "Ativar som" is checked.
void driveSound(Station &s, FaultAlarm &alarm, SoundPlayer &sound)
{
    const bool wanted = alarm.alert.shown && alarm.alert.unacknowledged && s.view.checked(kCkbSom);
    if (!wanted) {
        if (alarm.soundOn)
            sound.stop();
        alarm.soundOn = false;
        alarm.soundMissingTold = false;
        return;
    }
    if (alarm.soundOn)
        return;
    // A file put back later plays at the next poll; the operator is told once.
    alarm.soundOn = sound.startLoop(s.dir.file(kSoundFile));
    if (!alarm.soundOn && !alarm.soundMissingTold) {
        s.op.message(kE040);
        alarm.soundMissingTold = true;
    }
}

void publish(FaultAlarm &alarm)
{
    ++alarm.alert.revision;
}

void acknowledgeAll(FaultAlarm &alarm)
{
    alarm.acknowledged.clear();
    for (const FaultAlertRow &r : alarm.alert.rows)
        alarm.acknowledged[r.address] = r.state;
    alarm.alert.unacknowledged = false;
}

} // namespace

void ShowFaultAlert(Station &s, FaultAlarm &alarm, SoundPlayer &sound, const std::vector<UnitFaultState> &polled,
                    const QDateTime &pollTime)
{
    if (!openFaultTable(s)) {
        s.op.message(kE038);
        return;
    }
    FaultAlert &a = alarm.alert;
    a.rows = faultAlertRows(s, polled, pollTime, alarm.runs);
    // An acknowledgement holds for the state acknowledged: a unit that recovers
    // or changes its state is a new fault when it is in fault again.
    std::map<uint8_t, QString> still;
    bool fresh = false;
    for (const FaultAlertRow &r : a.rows) {
        const auto known = alarm.acknowledged.find(r.address);
        if (known != alarm.acknowledged.end() && known->second == r.state)
            still.insert(*known);
        else
            fresh = true;
    }
    alarm.acknowledged = std::move(still);
    a.unacknowledged = fresh;
    a.heading = faultAlertHeading(int(a.rows.size()));
    // An open window follows every poll; a closed one opens for a new fault only.
    a.shown = !a.rows.empty() && (a.shown || fresh);
    publish(alarm);
    driveSound(s, alarm, sound);
}

void acknowledgeFaults(FaultAlarm &alarm, SoundPlayer &sound)
{
    acknowledgeAll(alarm);
    if (alarm.soundOn)
        sound.stop();
    alarm.soundOn = false;
    alarm.soundMissingTold = false;
    publish(alarm);
}

void dismissFaultAlert(FaultAlarm &alarm, SoundPlayer &sound)
{
    acknowledgeAll(alarm);
    alarm.alert.shown = false;
    if (alarm.soundOn)
        sound.stop();
    alarm.soundOn = false;
    alarm.soundMissingTold = false;
    publish(alarm);
}

void faultAlertOptionsChanged(Station &s, FaultAlarm &alarm, SoundPlayer &sound)
{
    if (!s.view.checked(kCkbSinalPopup) && alarm.alert.shown) {
        alarm.alert.shown = false;
        publish(alarm);
    }
    driveSound(s, alarm, sound);
}

} // namespace qm
