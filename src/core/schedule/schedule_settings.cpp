/*
 * Keeps the schedule's slots in the settings file, which is handled as a list of text lines. Each
 * save reads the whole file, replaces only its own keys with settings::set and writes it back, so
 * keys it does not set stay as they were. A slot's units are stored as selection text such as
 * "1,2,12,": parseSelectionText turns it into SlotAddresses, and FillSlotList turns those into
 * machine names. CaptureSlotSelection builds the text from the machine list's selection.
 * LoadScheduleWindow reads ContadorReset before LoadSchedule, and each failure shows a message
 * through Operator.
 */
#include "core/schedule/schedule_settings.h"

#include "core/common/operator.h"
#include "core/common/text_file.h"
#include "core/settings/machine_list.h"
#include "core/settings/settings_file.h"

namespace qm {

namespace {

const QString kOne = QStringLiteral("1");
const QString kZero = QStringLiteral("0");

// key("Horario", 3) gives "Horario3". Slots are numbered 1 to kSlotCount, the same as
// Schedule::slot.
QString key(const char *name, int n)
{
    return QString::fromLatin1(name) + QString::number(n);
}
QString enableKey(int n)
{
    return QStringLiteral("Turno%1on").arg(n);
}
// Loading compares the stored text with kOne, so any text other than "1" reads as off.
QString flag(bool on)
{
    return on ? kOne : kZero;
}

// The reset keys every save writes.
void setResetKeys(QStringList &lines, const Schedule &s)
{
    // ResetHor carries resetCounters, while ResetTot, ResetHCnt and ResetKont are written as 0 on
    // every save.
    settings::set(lines, QStringLiteral("ResetHor"), flag(s.resetCounters));
    settings::set(lines, QStringLiteral("ResetTot"), kZero);
    settings::set(lines, QStringLiteral("ResetHCnt"), kZero);
    settings::set(lines, QStringLiteral("ResetKont"), kZero);
    settings::set(lines, QStringLiteral("BitsReset"), QString::number(s.BitsReset));
}

} // namespace

bool Schedule::anyEnabled() const
{
    for (const ScheduleSlot &slot : slotList)
        if (slot.enabled)
            return true;
    return false;
}

std::optional<std::vector<uint8_t>> parseSelectionText(const QString &text)
{
    std::vector<uint8_t> out;
    // SkipEmptyParts drops the empty piece after the trailing comma, so "1,2,12," gives {1,2,12}.
    // An empty text gives an empty list, not a failure.
    for (const QString &piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const auto v = settings::toWholeNumber(piece);
        // A value that does not fit would wrap to another unit's address.
        if (!v || *v < 0 || *v > 255)
            return std::nullopt;
        out.push_back(uint8_t(*v));
    }
    return out;
}

QString selectionText(const std::vector<uint8_t> &addresses)
{
    QString text;
    // Every address gets a comma after it, the last one included. An empty vector gives an empty
    // string.
    for (uint8_t a : addresses)
        text += QString::number(a) + QLatin1Char(',');
    return text;
}

bool ParseSlotSelection(Schedule &s, int n)
{
    ScheduleSlot &slot = s.slot(n);
    const auto addresses = parseSelectionText(slot.SlotSelection);
    if (!addresses)
        return false;
    // On failure this line is skipped, so SlotAddresses keeps its previous value.
    slot.SlotAddresses = *addresses;
    return true;
}

bool FillSlotList(Schedule &s, int n, const MachineList &machines, Operator &op)
{
    ScheduleSlot &slot = s.slot(n);
    for (uint8_t a : slot.SlotAddresses) {
        // The address is used as an index into the machine list. The units appended before a bad
        // address stay in the list.
        if (a >= machines.count()) {
            op.message(kE043);
            return false;
        }
        // This appends and does not replace; LoadSchedule clears the list before it calls here.
        slot.units << machines.name(a);
    }
    return true;
}

bool CaptureSlotSelection(Schedule &s, int n, const MachineList &machines, Operator &op)
{
    // When entry 0 is selected, the slot keeps its previous SlotSelection.
    if (machines.isSelected(0)) {
        op.message(kW056);
        return false;
    }
    std::vector<uint8_t> addresses;
    // Slave addresses end at 255: entries past it cannot be a unit.
    for (int i = 1; i < machines.count() && i <= 255; ++i)
        if (machines.isSelected(i))
            addresses.push_back(uint8_t(i));
    s.slot(n).SlotSelection = selectionText(addresses);
    return ParseSlotSelection(s, n);
}

bool SaveSlot(Schedule &s, int n, const MachineList &machines, const QString &settingsPath, Operator &op)
{
    ScheduleSlot &slot = s.slot(n);
    slot.units.clear();
    int selected = 0;
    for (int i = 0; i < machines.count(); ++i)
        selected += machines.isSelected(i) ? 1 : 0;
    // With nothing selected, Selecao is not rewritten. CaptureSlotSelection's result is ignored,
    // so after W056 the old selection is still written.
    if (selected > 0)
        CaptureSlotSelection(s, n, machines, op);

    auto lines = readTextLines(settingsPath);
    if (!lines) {
        op.message(kE044);
        return false;
    }
    if (selected > 0)
        settings::set(*lines, key("Selecao", n), slot.SlotSelection);
    // The count is taken from SlotAddresses, not from the stored CompSelec.
    settings::set(*lines, key("CompSelec", n), QString::number(slot.SlotCount()));
    settings::set(*lines, key("Horario", n), slot.time);
    settings::set(*lines, enableKey(n), flag(slot.enabled));
    // Only a save of slot 5 writes the period keys.
    if (n == kPeriodSlot) {
        settings::set(*lines, QStringLiteral("Periodo5"), s.period);
        settings::set(*lines, QStringLiteral("HoraFim5"), s.end);
        settings::set(*lines, QStringLiteral("DataColeta"), s.date);
    }
    setResetKeys(*lines, s);
    if (!writeTextLines(settingsPath, *lines)) {
        op.message(kE044);
        return false;
    }
    return true;
}

bool LoadSchedule(Schedule &s, const QString &settingsPath, const MachineList &machines, Operator &op)
{
    // BitsReset is cleared first, so a load that fails leaves it at 0.
    s.BitsReset = 0;
    const auto lines = readTextLines(settingsPath);
    auto fail = [&] {
        op.message(kE046);
        return false;
    };
    if (!lines)
        return fail();
    for (int n = 1; n <= kSlotCount; ++n) {
        ScheduleSlot &slot = s.slot(n);
        slot.SlotSelection = settings::value(*lines, key("Selecao", n));
        // The count must be a number, but the addresses decide it.
        if (!settings::toWholeNumber(settings::value(*lines, key("CompSelec", n))))
            return fail();
        slot.time = settings::value(*lines, key("Horario", n));
        slot.enabled = settings::value(*lines, enableKey(n)) == kOne;
        // A selection that does not parse stops the load, and the slots before it stay loaded.
        if (!ParseSlotSelection(s, n))
            return fail();
        slot.units.clear();
        // The result is ignored: an unknown address shows E043, but the load continues.
        FillSlotList(s, n, machines, op);
    }
    s.period = settings::value(*lines, QStringLiteral("Periodo5"));
    s.end = settings::value(*lines, QStringLiteral("HoraFim5"));
    s.date = settings::value(*lines, QStringLiteral("DataColeta"));
    const auto bits = settings::toWholeNumber(settings::value(*lines, QStringLiteral("BitsReset")));
    if (!bits)
        return fail();
    // Only the low 8 bits are kept: 300 becomes 44.
    s.BitsReset = uint8_t(*bits & 0xFF);
    return true;
}

CreateResult LoadScheduleWindow(Schedule &s, const QString &settingsPath, const MachineList &machines, Operator &op)
{
    const auto lines = readTextLines(settingsPath);
    // A file that cannot be read and a value that is not a number both end as Unreadable.
    const auto reset =
        lines ? settings::toWholeNumber(settings::value(*lines, QStringLiteral("ContadorReset"))) : std::nullopt;
    if (!reset) {
        op.message(kE042);
        return CreateResult::Unreadable;
    }
    // Only exactly 1 turns the reset on.
    s.resetCounters = *reset == 1;
    return LoadSchedule(s, settingsPath, machines, op) ? CreateResult::Loaded : CreateResult::NotLoaded;
}

bool SaveScheduleState(const Schedule &s, const QString &settingsPath, Operator &op)
{
    auto lines = readTextLines(settingsPath);
    if (lines) {
        // Only the enable keys and the reset keys are written; times and selections are left as
        // they are in the file.
        for (int n = 1; n <= kSlotCount; ++n)
            settings::set(*lines, enableKey(n), flag(s.slot(n).enabled));
        setResetKeys(*lines, s);
        if (writeTextLines(settingsPath, *lines))
            return true;
    }
    op.message(kE045);
    return false;
}

bool SaveSlotTime(const Schedule &s, int n, const QString &settingsPath, Operator &op)
{
    auto lines = readTextLines(settingsPath);
    if (lines) {
        settings::set(*lines, key("Horario", n), s.slot(n).time);
        settings::set(*lines, enableKey(n), flag(s.slot(n).enabled));
        if (writeTextLines(settingsPath, *lines))
            return true;
    }
    op.message(kE045);
    return false;
}

bool ckbHabilitaResetMouseDown(const Schedule &s, const QString &settingsPath, Operator &op)
{
    // The inverse of the current state is stored, because the box has not toggled yet when the
    // mouse goes down.
    return SaveSetting(settingsPath, op, flag(!s.resetCounters), QStringLiteral("ContadorReset"));
}

} // namespace qm
