/*
 * Changes the serial line that the PC and the units share, and a unit's address. The line settings
 * live in one configuration byte: bit 0 selects 19200 baud, bit 2 the daylight-saving switch, and
 * bits 4–5 the parity and stop-bit format. Each change is confirmed and then passed to
 * `storeAndSend`; the PC's port follows only after the units were told. Every handler ends with
 * `showLineConfig`, which sets the controls from the stored byte, so a refused or failed change
 * undoes the click on screen. `Button12Click` sends a new unit address to address 0.
 */
#include "core/device/line_ops.h"

#include "core/device/registers.h"
#include "core/link/modbus_codec.h"
#include "core/settings/settings_file.h"
#include "core/settings/startup.h"
#include "core/station.h"

#include <QRegularExpression>

namespace qm {

namespace {

const QString kComComboBaud = QStringLiteral("ComComboBaud");
const QString kCheckBox1 = QStringLiteral("CheckBox1");

// Any rate other than 19200 selects the 9600 entry.
int baudEntry(int rate) { return rate == 19200 ? kBaudEntry19200 : kBaudEntry9600; }

// Stores and broadcasts a new configuration byte, then the PC follows. The
// units are told at the old setting. When they could not be told, the PC and
// the file keep the old setting, so PC and units still share one line.
bool storeAndSend(Station &s, uint8_t config)
{
    const uint8_t old = s.config.ConfigByte;
    const QString path = s.dir.settingsPath();
    // The file is written first; if that fails, nothing is broadcast.
    if (!SaveSetting(path, s.op, QString::number(config), QStringLiteral("Config")))
        return false;
    if (!s.link.BroadcastConfigWrite(config)) {
        SaveSetting(path, s.op, QString::number(old), QStringLiteral("Config"));
        return false;
    }
    // The byte in memory changes only after both the file write and the broadcast succeed.
    s.config.ConfigByte = config;
    return true;
}

void followFormat(Station &s)
{
    // Bits 4–5 pick one of four formats. The data bits are always 8 and the baud rate is left as
    // it is.
    const LineFormat &f = lineFormat((s.config.ConfigByte >> 4) & 3);
    LineSettings line = s.port.lineSettings();
    line.parity = f.parity;
    line.stopBits = f.stopBits;
    line.dataBits = 8;
    s.port.setLineSettings(line);
}

// `bits` is the two-bit format code, `ask` says whether to confirm first, and `done` is the text
// shown on success.
struct FormatChoice {
    int bits;
    bool ask;
    const char *done;
};

bool chooseFormat(Station &s, const FormatChoice &c)
{
    if (c.ask && s.op.question(kParityQuestion, Buttons::YesNoCancel, DefaultButton::Abandon) != Answer::Yes) {
        showLineConfig(s);
        return false;
    }
    // Bits 4–5 are replaced and the others kept: 0x05 with code 2 becomes 0x25.
    const uint8_t config = uint8_t((s.config.ConfigByte & ~0x30) | (c.bits << 4));
    const bool sent = storeAndSend(s, config);
    if (sent) {
        followFormat(s);
        s.view.setText(kEdit1, QString::fromLatin1(c.done));
    }
    showLineConfig(s);
    return sent;
}

} // namespace

// The frame goes to address 0 with function 0x10 and register count 1; the new address is the last
// byte before the CRC.
QByteArray addressFrame(uint8_t address)
{
    QByteArray f;
    f.append(char(0)).append(char(0x10)).append(char(0)).append(char(reg::SlaveAddress));
    f.append(char(0)).append(char(1)).append(char(0)).append(char(0)).append(char(address));
    appendCrc(f);
    return f;
}

void showLineConfig(Station &s)
{
    s.view.setValue(kComComboBaud, baudEntry(s.config.CurrentBaudRate));
    s.view.setChecked(kCheckBox1, (s.config.ConfigByte & 4) != 0);
    // `lineFormat` returns table entries, so formats are compared by address.
    const LineFormat &current = lineFormat((s.config.ConfigByte >> 4) & 3);
    // The button that is checked goes last, so that exclusive buttons end right.
    for (int bits = 0; bits < 4; ++bits)
        if (&lineFormat(bits) != &current)
            s.view.setChecked(QString::fromLatin1(lineFormat(bits).radioButton), false);
    s.view.setChecked(QString::fromLatin1(current.radioButton), true);
}

bool Button12Click(Station &s)
{
    Link &l = s.link;
    const QString &selected = s.selection.SelectedText;
    if (selected.isEmpty()) {
        s.op.message(kW029);
        return false;
    }
    // An address cannot be assigned while address 0 is selected.
    if (selected == QLatin1String("0")) {
        s.op.message(kW030);
        return false;
    }
    s.view.setText(kEdit1, QString());
    const QString answer = s.op.input(kAddressCaption, kAddressPrompt, QString()).value_or(QString());
    if (answer.isEmpty()) {
        s.op.message(kW032);
        return false;
    }
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    bool ok = false;
    // The pattern allows only an optional sign and digits; a number too large for `toLongLong`
    // leaves `ok` false.
    const qlonglong number = integer.match(answer).hasMatch() ? answer.toLongLong(&ok) : 0;
    if (!ok) {
        s.view.setText(kEdit1, QString());
        s.op.message(kW033);
        return false;
    }
    s.view.setText(kEdit1, answer);
    s.view.setText(kLabel1, QStringLiteral("Endereco a modificar"));
    s.view.setColor(kEdit1, kAddressYellow);
    s.op.message(kW034);
    if (s.op.question(kAddressQuestion, Buttons::YesNo, DefaultButton::Abandon) != Answer::Yes)
        return false;
    // The 1–247 range is checked only after confirmation, so an out-of-range answer is shown and
    // confirmed before it is refused.
    if (number < 1 || number > 247) {
        s.op.message(kW036);
        return false;
    }
    const uint8_t address = uint8_t(number);
    const int len = l.setFrame(addressFrame(address));
    l.RequestedRegister = reg::SlaveAddress;
    // No reply is awaited, because units do not answer address 0.
    if (!l.openPort() || !l.transmit(len, 0, 10))
        return false;
    s.view.setText(kEdit1, QString::number(address));
    s.view.setText(kLabel1, QStringLiteral("Endereco Atribuido = "));
    s.view.setText(kEdit2, hex4(address));
    s.view.setColor(kEdit1, QString());
    s.view.setText(kEdit3, QStringLiteral("Endereço transmitido em broadcarting (endereco zero)."));
    return true;
}

bool ComComboBaudChange(Station &s, int entry)
{
    if (s.op.question(kBaudQuestion, Buttons::YesNoCancel, DefaultButton::Abandon) != Answer::Yes) {
        showLineConfig(s);
        return false;
    }
    // An entry outside the list gives an empty string and is refused with `kW049Baud`.
    const QString chosen = baudList().value(entry);
    int rate = 0;
    uint8_t config = s.config.ConfigByte;
    if (chosen == QLatin1String("9600")) {
        rate = 9600;
        config &= ~1;
    } else if (chosen == QLatin1String("19200")) {
        rate = 19200;
        config |= 1;
    } else {
        s.op.message(kW049Baud);
        showLineConfig(s);
        return false;
    }
    bool ok = true;
    // Choosing the current rate sends nothing but still shows the success texts.
    if (rate != s.config.CurrentBaudRate) {
        ok = storeAndSend(s, config);
        if (ok) {
            s.config.CurrentBaudRate = rate;
            LineSettings line = s.port.lineSettings();
            line.baudRate = rate;
            // The port changes only after the units were told at the old rate.
            s.port.setLineSettings(line);
        }
    }
    if (ok) {
        s.view.setText(kEdit1, QStringLiteral("Velocidade TX/RX alterada"));
        s.view.setText(kLabel1, QStringLiteral("BaudRate = "));
        s.view.setText(kLabel2, QStringLiteral("Velocidade Atual = "));
        s.view.setText(kEdit2, QString::number(s.config.CurrentBaudRate));
    }
    showLineConfig(s);
    return ok;
}

// Code 0 changes without asking; the other three formats ask first.
bool RadioButton1MouseDown(Station &s) { return chooseFormat(s, {0, false, "Configurado sem paridade, 2 stop bits "}); }
bool RadioButton4MouseDown(Station &s) { return chooseFormat(s, {1, true, "Configurado sem paridade, 1 stop bits "}); }
bool RadioButton3MouseDown(Station &s) { return chooseFormat(s, {2, true, "Configurado paridade par, um stop bit"}); }
bool RadioButton2MouseDown(Station &s) { return chooseFormat(s, {3, true, "Configurado paridade impar, um stop bit"}); }

bool CheckBox1MouseDown(Station &s)
{
    if (s.op.question(kDstQuestion, Buttons::YesNoCancel) != Answer::Yes) {
        showLineConfig(s);
        return false;
    }
    // The toggle uses the stored byte, not the box's state.
    const uint8_t config = s.config.ConfigByte ^ 4;
    const bool on = (config & 4) != 0;
    const bool sent = storeAndSend(s, config);
    if (sent)
        s.view.setText(kEdit1, on ? QStringLiteral("Horario de Verao Ativado. Sera modificado automaticamente.")
                                  : QStringLiteral("Horario de Verao Desativado. Nao entrara no horario de verao "
                                                   "automaticamente"));
    showLineConfig(s);
    return sent;
}

} // namespace qm
