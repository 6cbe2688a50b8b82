/*
 * Carries out the operator's three ways of choosing the serial port: selecting the saved one,
 * picking an entry of the list, and typing a device path. Each one updates the port and s.config's
 * name, index or list, shows the choice, then saves through savePortIndex. savePortIndex writes
 * PSerial before PSerialNome and skips the name when the index could not be written. Each returns
 * false on failure; a bad index, a cancelled prompt or an empty path return it without a message.
 */
#include "core/link/port_select.h"

#include "core/settings/settings_file.h"
#include "core/settings/startup.h"
#include "core/station.h"

#include <algorithm>

namespace qm {

namespace {
// `PSerial` as before, for older programs reading the same file; `PSerialNome`
// is what finds the port again.
bool savePortIndex(Station &s)
{
    return settings::writeKey(s.dir.settingsPath(), QStringLiteral("PSerial"), QString::number(s.config.portIndex))
           && settings::writeKey(s.dir.settingsPath(), QStringLiteral("PSerialNome"), s.config.portName);
}
} // namespace

bool Button14Click(Station &s)
{
    // E016 then W038 close every failure of this action.
    auto fail = [&] {
        s.op.message(kE016);
        s.op.message(kW038);
        return false;
    };
    if (!selectSavedPort(s))
        return fail();
    // The saved name is whatever the port holds after selectSavedPort, not an earlier config
    // value.
    s.config.portName = s.port.portName();
    s.view.setText(kEdit1, QString::number(s.config.portIndex));
    s.view.setText(kLabel1, QStringLiteral("Indice da Porta Sel."));
    s.view.setText(kEdit2, s.port.portName());
    s.view.setText(kLabel2, QStringLiteral("Porta Selecionada"));
    if (!savePortIndex(s))
        return fail();
    return true;
}

bool ComComboBox1Change(Station &s, const QStringList &shown, int index)
{
    // Checked before anything changes, so an out-of-range pick leaves config and port as they
    // were.
    if (index < 0 || index >= shown.size())
        return false;
    s.config.portList = shown;
    // The index is kept in one byte, its low eight bits.
    s.config.portIndex = uint8_t(index & 0xFF);
    s.view.setValue(QStringLiteral("ComComboBox1"), index);
    const QString name = portNameToUse(s.port, shown[index]);
    // The config takes the new name before the port does, so it holds the choice even when the
    // port refuses it.
    s.config.portName = name;
    if (!s.port.setPortName(name)) {
        s.op.error(QStringLiteral("Erro ao abrir a porta %1: %2").arg(name, s.port.errorString()));
        return false;
    }
    if (!savePortIndex(s)) {
        s.op.error(kPortSaveFailed.arg(s.dir.settingsPath()));
        return false;
    }
    return true;
}

bool OtherPortClick(Station &s)
{
    const QString before = s.port.portName();
    const auto typed = s.op.input(kOtherPortCaption, kOtherPortPrompt, before);
    if (!typed)
        return false;
    const QString path = typed->trimmed();
    if (path.isEmpty())
        return false;
    // Remembered so that the test open below leaves a port that was closed closed again.
    const bool wasOpen = s.port.isOpen();
    if (!s.port.setPortName(path) || !s.port.open()) {
        // The reason is read before close and the name restore, which are further port calls.
        const QString why = s.port.errorString();
        s.port.close();
        s.port.setPortName(before);
        s.op.message(kOtherPortFailed.arg(path, why));
        return false;
    }
    s.link.portOpened();
    // Checked, it is left as a port chosen from the list would be.
    if (!wasOpen)
        s.port.close();
    s.config.portName = path;
    s.config.portList = sortedPortList(s.port, path);
    const qsizetype at = s.config.portList.indexOf(path);
    // A path missing from the sorted list gives -1, which is kept as index 0.
    s.config.portIndex = uint8_t(std::max<qsizetype>(at, 0) & 0xFF);
    s.view.setValue(QStringLiteral("ComComboBox1"), int(s.config.portIndex));
    if (!savePortIndex(s)) {
        s.op.error(kPortSaveFailed.arg(s.dir.settingsPath()));
        return false;
    }
    return true;
}

} // namespace qm
