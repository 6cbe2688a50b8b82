/*
 * Scans a range of slave addresses by sending each a four-register clock read, and sorts what
 * comes back into answers, refusals and garbled replies. ScanUnits drives the loop over one open
 * port, setting the frame and RequestedRegister before each transmit. It stops early on a stop
 * request or on any port failure. btProcurarClick scans 1 to 247 and reports the hits through
 * describeHit. It then uses missingFromList and addFoundMachines to grow the machine list so that
 * entry n stays address n.
 */
#include "core/device/scan_ops.h"

#include "core/device/clock_ops.h"
#include "core/device/registers.h"
#include "core/link/modbus_codec.h"
#include "core/settings/machine_edit.h"
#include "core/station.h"

#include <algorithm>

namespace qm {

QString describeHit(const ScanHit &hit)
{
    switch (hit.kind) {
    case ScanHit::Kind::Answered:
        return QStringLiteral("%1: respondeu, relogio %2").arg(hit.address).arg(hit.clock);
    case ScanHit::Kind::Refused:
        return QStringLiteral("%1: respondeu com excecao").arg(hit.address);
    case ScanHit::Kind::Collision:
        return QStringLiteral("%1: resposta com CRC errado - duas unidades no mesmo endereco?").arg(hit.address);
    }
    // Reached only for a kind outside the three listed, giving an empty line.
    return QString();
}

ScanResult ScanUnits(Station &s, int from, int to, const std::function<void(int, int, int)> &progress)
{
    ScanResult result;
    // Example: from 0 and to 300 become 1 and 247, so 247 addresses are asked; from 10 and to 5
    // become 10 and 10, so one address is still asked.
    from = std::clamp(from, 1, 247);
    to = std::clamp(to, from, 247);
    const int total = to - from + 1;
    Link &l = s.link;
    if (!l.openPort())
        return result.portFailed = true, result;
    for (int a = from; a <= to; ++a) {
        if (s.stopRequested) {
            result.stopped = true;
            break;
        }
        s.view.setText(kLabel1, QStringLiteral("Procurando servos"));
        s.view.setText(kEdit1, QStringLiteral("endereco %1 (%2 de %3)").arg(a).arg(a - from + 1).arg(total));
        if (progress)
            progress(a, a - from, total);
        const int len = l.setFrame(readRequest(uint8_t(a), reg::Clock, reg::ClockCount));
        l.RequestedRegister = reg::Clock;
        // A silent address costs the reply wait; one that answers ends it at once.
        if (!l.transmit(len, 0, 10)) {
            result.portFailed = true;
            break;
        }
        l.awaitReply(100);
        if (!l.readWaiting()) {
            l.reportPortError(QStringLiteral("ler"));
            result.portFailed = true;
            break;
        }
        // Counts only addresses whose read completed, so after a stop or port failure it stays
        // below total, as the closing progress call reports.
        ++result.asked;
        const ParsedReply r = l.reply();
        // Four or more bytes that are neither a good reply nor an exception make a Collision;
        // fewer bytes count as silence and add no hit.
        if (r.check == ReplyCheck::Good)
            result.hits.push_back({uint8_t(a), ScanHit::Kind::Answered, unitClockText(r.data)});
        else if (r.check == ReplyCheck::Exception)
            result.hits.push_back({uint8_t(a), ScanHit::Kind::Refused, QString()});
        else if (l.RxCount >= 4)
            result.hits.push_back({uint8_t(a), ScanHit::Kind::Collision, QString()});
    }
    if (progress)
        progress(to, result.asked, total);
    s.view.setText(kLabel1, QStringLiteral("Servos encontrados"));
    s.view.setText(kEdit1, QString::number(result.hits.size()));
    return result;
}

std::vector<uint8_t> missingFromList(const Station &s, const ScanResult &r)
{
    std::vector<uint8_t> out;
    // An address equal to the count is already beyond the list, whose entries run from 0 to count
    // minus one.
    for (const ScanHit &h : r.hits)
        if (h.address >= s.machines.count())
            out.push_back(h.address);
    return out;
}

bool addFoundMachines(Station &s, const std::vector<uint8_t> &addresses)
{
    if (addresses.empty())
        return true;
    const int last = *std::max_element(addresses.begin(), addresses.end());
    // Example: with 3 entries and addresses 5 and 7, this appends Livre 3, Livre 4, Servo 5, Livre
    // 6 and Servo 7; a failed append stops here and returns false.
    for (int a = s.machines.count(); a <= last; ++a) {
        const bool found = std::find(addresses.begin(), addresses.end(), uint8_t(a)) != addresses.end();
        if (!appendMachine(s, (found ? QStringLiteral("Servo %1") : QStringLiteral("Livre %1")).arg(a)))
            return false;
    }
    return true;
}

ScanResult btProcurarClick(Station &s)
{
    const ScanResult r = ScanUnits(s, 1, 247);
    // A port failure returns before any message; a stopped scan still reports the hits it
    // gathered.
    if (r.portFailed)
        return r;
    QStringList lines;
    for (const ScanHit &h : r.hits)
        lines << describeHit(h);
    lines << QStringLiteral("%1 endereco(s) responderam de %2 perguntados").arg(r.hits.size()).arg(r.asked);
    s.op.message(lines.join(QLatin1Char('\n')));
    const std::vector<uint8_t> missing = missingFromList(s, r);
    if (missing.empty())
        return r;
    QStringList names;
    for (uint8_t a : missing)
        names << QString::number(a);
    if (s.op.question(kScanAddQuestion + names.join(QStringLiteral(", ")) + QStringLiteral(" ?"), Buttons::YesNo)
        == Answer::Yes)
        addFoundMachines(s, missing);
    return r;
}

} // namespace qm
