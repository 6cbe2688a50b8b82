#include "core/faults/fault_poll.h"

#include "core/device/registers.h"
#include "core/faults/fault_rows.h"
#include "core/station.h"

#include <QRegularExpression>

namespace qm {

namespace {
const QString kOffline = QStringLiteral("Off/ErroRx");

// The fault table lives in the main database, which start-up opens; an
// operation reached before it (or after a failure) opens it itself.
bool openFaultTable(Station &s)
{
    return s.db.isOpen() || s.db.open(s.dir.databasePath());
}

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

bool Timer2Timer(Station &s, FaultPolling &p, SoundPlayer &sound, int minutes)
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
    return btVerificaFalhaClick(s, sound);
}

bool WriteFaultState(Station &s, bool replied)
{
    const uint8_t address = s.selection.currentAddress();
    const QString state = replied ? faultStateText(s.link.FrameBuffer[4]) : kOffline;
    FaultTable table(s.db);
    const QDateTime now = s.clock.wallTime();
    return table.append(address, s.machines.name(address), now, state).has_value();
}

std::optional<std::vector<UnitFaultState>> PollSelectedUnits(Station &s)
{
    if (!openFaultTable(s)) {
        s.op.message(kE038);
        return std::nullopt;
    }
    std::vector<UnitFaultState> states;
    Selection &sel = s.selection;
    const int count = sel.SelectedCount;
    for (sel.CurrentIndex = 1; sel.CurrentIndex <= count; ++sel.CurrentIndex) {
        if (s.stopRequested)
            break;
        // A unit that fails gets its row too; the walk goes on. A request the port
        // refused (its message shown) has no reply to wait for.
        const bool replied = s.link.SendReadRequest(uint8_t(reg::FaultState), 1) && s.link.ReceiveReadReply();
        if (!WriteFaultState(s, replied)) {
            s.op.message(kE038);
            return std::nullopt;
        }
        const uint8_t address = sel.currentAddress();
        states.push_back(
            {address, s.machines.name(address), replied ? faultStateText(s.link.FrameBuffer[4]) : kOffline});
    }
    sel.CurrentIndex = count;
    return states;
}

bool btVerificaFalhaClick(Station &s, SoundPlayer &sound)
{
    if (!s.checkSelection(kW006, kW007))
        return false;
    if (!s.BuildSelection())
        return false;
    if (!PollSelectedUnits(s))
        return false;
    s.view.setText(kEdit1, kPollDone);
    if (s.view.checked(kCkbSinalPopup))
        ShowFaultAlert(s, sound);
    return true;
}

void ShowFaultAlert(Station &s, SoundPlayer &sound)
{
    if (!openFaultTable(s)) {
        s.op.message(kE038);
        return;
    }
    FaultRows rows(s.db);
    bool failed = false;
    const auto row = rows.nextFault(0, &failed);
    if (failed) {
        s.op.message(kE038);
        return;
    }
    if (!row)
        return;
    if (!row->readable) {
        s.op.message(kE039);
        return;
    }
    const bool withSound = s.view.checked(kCkbSom);
    if (withSound && !sound.startLoop(s.dir.file(kSoundFile)))
        s.op.message(kE040);
    s.op.message(kE041 + row->NomeServo + QLatin1Char(' ') + QStringLiteral("em:  ") + row->Data_Tx + QLatin1Char(' ')
                 + row->Hora_Tx);
    if (withSound)
        sound.stop();
}

} // namespace qm
