#include "core/collect/collection.h"

#include "core/analytics/machine_states.h"

#include "core/collect/event_rows.h"
#include "core/collect/stored_logger.h"
#include "core/common/regional.h"
#include "core/device/clock_ops.h"
#include "core/device/counter_ops.h"
#include "core/device/logger_ops.h"
#include "core/device/progress_hold.h"
#include "core/device/registers.h"
#include "core/link/modbus_codec.h"
#include "core/station.h"
#include "core/store/event_table.h"

#include <QFile>
#include <algorithm>
#include <cstdlib>

namespace qm {

namespace {

constexpr int kFullChunkReply = 5 + 2 * reg::MaxReadCount;

void logUnit(Station &s, const QString &what)
{
    s.link.AppendLogLine(QStringLiteral("Servo ") + s.currentMachineName() + QLatin1Char(' ') + what + QLatin1Char(' ')
                         + regionalDateTime(s.clock.wallTime()));
}

enum class ChunkRead { Ok, Failed, PortLost };

// One chunk, asked again while its reply is missing, short or corrupt, at most
// `attempts` times. `*asked` receives the times it was asked. Before asking
// again the link drains the line (Link::writeFrame): the reply that came too
// late is dropped, never taken for the retry.
ChunkRead readChunk(Station &s, const Chunk &c, bool full, int attempts, int *asked)
{
    Link &l = s.link;
    DeviceState &d = s.device;
    const int expected = full ? kFullChunkReply : 5 + 2 * c.count;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        *asked = attempt + 1;
        d.ChunkRegisterCount = uint8_t(c.count);
        d.ExpectedReplyLength = expected;
        l.BuildReadRequest(c.start, uint8_t(c.count));
        l.takePortFailure();
        if (!l.openPort(kE017) || !l.transmit(8, 0, 10, kE017))
            return ChunkRead::PortLost;
        if (full) {
            for (int i = 0; i < 3; ++i)
                l.awaitReply(200);
        } else {
            l.awaitReply(600);
        }
        const bool ok = ReceiveLoggerReply(s, expected);
        if (l.takePortFailure()) {
            s.op.message(kE017); // asking again cannot help: the converter is gone
            return ChunkRead::PortLost;
        }
        if (full)
            l.settle(50);
        if (ok)
            return ChunkRead::Ok;
    }
    return ChunkRead::Failed;
}

// The chunks to read a second time when a download needed retries. Chunk
// replies of one unit look alike, so a reply that came late can be taken for a
// later request of the same size: for the retry of its own chunk (same bytes,
// harmless) while the retry's reply fills the next chunk, and so on to the end.
// Such a shift shows first in the chunk after the retried one; when that chunk's
// bytes repeat the retried chunk's, a shift would not show there, so the next
// one is read as well. The retried chunks themselves are read again too.
std::vector<size_t> chunksToConfirm(const std::vector<Chunk> &plan, const std::vector<size_t> &retried,
                                    const uint8_t *image)
{
    std::vector<int> offset(plan.size() + 1, 0);
    for (size_t i = 0; i < plan.size(); ++i)
        offset[i + 1] = offset[i] + 2 * plan[i].count;
    std::vector<bool> pick(plan.size(), false);
    for (const size_t i : retried) {
        pick[i] = true;
        for (size_t j = i + 1; j < plan.size() && plan[j].count == plan[i].count; ++j) {
            pick[j] = true;
            if (!std::equal(image + offset[j], image + offset[j + 1], image + offset[j - 1]))
                break;
        }
    }
    std::vector<size_t> out;
    for (size_t i = 0; i < plan.size(); ++i)
        if (pick[i])
            out.push_back(i);
    return out;
}

enum class Confirmation { Confirmed, Differs, Failed, PortLost };

// Reads the chunks again, once each, and compares their bytes with the image.
Confirmation confirmChunks(Station &s, const std::vector<Chunk> &plan, const std::vector<size_t> &which)
{
    DeviceState &d = s.device;
    std::vector<int> offset(plan.size() + 1, 0);
    for (size_t i = 0; i < plan.size(); ++i)
        offset[i + 1] = offset[i] + 2 * plan[i].count;
    Confirmation result = Confirmation::Confirmed;
    for (const size_t i : which) {
        const auto first = d.LoggerImage.begin() + offset[i];
        const std::vector<uint8_t> before(first, first + 2 * plan[i].count);
        d.LoggerImageOffset = offset[i];
        int asked = 0;
        // Asked once: a reply that needs a retry confirms nothing.
        const ChunkRead r = readChunk(s, plan[i], plan[i].count == reg::MaxReadCount, 1, &asked);
        if (r == ChunkRead::PortLost)
            return Confirmation::PortLost;
        if (r == ChunkRead::Failed) {
            result = Confirmation::Failed;
            break;
        }
        if (!std::equal(before.begin(), before.end(), first)) {
            result = Confirmation::Differs;
            break;
        }
    }
    d.LoggerImageOffset = offset.back();
    return result;
}

} // namespace

std::vector<Chunk> downloadPlan(int byteCount)
{
    std::vector<Chunk> plan;
    const int registers = byteCount / 2 + byteCount % 2;
    int start = reg::LoggerData;
    for (int i = 0; i < registers / reg::MaxReadCount; ++i, start += reg::MaxReadCount)
        plan.push_back({start, reg::MaxReadCount});
    if (registers % reg::MaxReadCount)
        plan.push_back({start, registers % reg::MaxReadCount});
    return plan;
}

bool CollectionReport::ok() const
{
    if (!started)
        return false;
    for (const UnitOutcome &u : units)
        if (!u.ok())
            return false;
    return true;
}

QString describe(UnitResult r)
{
    switch (r) {
    case UnitResult::Collected:
        return QStringLiteral("coletado");
    case UnitResult::NoSize:
        return QStringLiteral("nao respondeu a leitura do tamanho");
    case UnitResult::InvalidSize:
        return QStringLiteral("tamanho do datalogger invalido");
    case UnitResult::Incomplete:
        return QStringLiteral("download incompleto");
    case UnitResult::Unconfirmed:
        return QStringLiteral("download nao confirmado");
    case UnitResult::NoCounter:
        return QStringLiteral("contador nao respondeu");
    case UnitResult::NotStored:
        return QStringLiteral("falha ao gravar no banco de dados");
    case UnitResult::PortLost:
        return QStringLiteral("porta nao encontrada");
    case UnitResult::Skipped:
        return QStringLiteral("nao coletado");
    }
    return QString();
}

QString outcomeWhat(const UnitOutcome &u)
{
    QString what;
    if (u.result == UnitResult::Collected) {
        what = u.rowsStored > 0        ? kRowsStored.arg(u.rowsStored)
               : u.bytesDownloaded > 0 ? kNoNewEvents
                                       : kNothingToCollect;
        if (!u.ackConfirmed)
            what += kAckUnconfirmed;
    } else if (u.result == UnitResult::NoSize) {
        what = u.silent ? kUnitSilent : kUnitCrc;
    } else {
        what = describe(u.result);
    }
    return what;
}

QString outcomeText(const UnitOutcome &u, const QString &machineName)
{
    return QStringLiteral("%1 (%2): %3").arg(machineName).arg(u.address).arg(outcomeWhat(u));
}

QString statesNotKeptText(const CollectionReport &r)
{
    QStringList units;
    for (const uint8_t a : r.statesNotKept)
        units << QString::number(a);
    return kStatesNotKept.arg(units.join(QStringLiteral(", ")), r.statesError);
}

QString clockOffsetNotice(const UnitOutcome &u, const QString &machineName)
{
    if (!u.clockOffset || std::abs(*u.clockOffset) <= kClockOffsetNoticeSecs)
        return QString();
    const qint64 m = std::abs(*u.clockOffset);
    const QString hms = QStringLiteral("%1:%2:%3")
                            .arg(m / 3600)
                            .arg(m / 60 % 60, 2, 10, QLatin1Char('0'))
                            .arg(m % 60, 2, 10, QLatin1Char('0'));
    return (*u.clockOffset < 0 ? kClockBehind : kClockAhead).arg(machineName).arg(u.address).arg(hms);
}

QString collectionSummary(const CollectionReport &r, const std::function<QString(uint8_t)> &machineName)
{
    const auto collected = std::count_if(r.units.begin(), r.units.end(), [](const UnitOutcome &u) { return u.ok(); });
    QStringList lines{(r.cancelled ? kCollectCancelled : kCollectDone).arg(collected).arg(r.units.size())};
    for (const UnitOutcome &u : r.units)
        lines << outcomeText(u, machineName(u.address));
    for (const UnitOutcome &u : r.units)
        if (const QString notice = clockOffsetNotice(u, machineName(u.address)); !notice.isEmpty())
            lines << notice;
    if (!r.statesNotKept.empty())
        lines << statesNotKeptText(r);
    return lines.join(QLatin1Char('\n'));
}

bool AcknowledgeDownload(Station &s)
{
    Link &l = s.link;
    const int len = l.setFrame(commandFrame(s.selection.currentAddress(), reg::LoggerSize));
    l.RequestedRegister = reg::LoggerSize;
    if (!l.openPort(kE017))
        return false;
    if (ExchangeUnitCommand(s, len) != CommandAnswer::Good)
        return false;
    showLoggerEmptied(s, QStringLiteral("Dados Datalogger ="), QStringLiteral("Recebidos OK "));
    return true;
}

namespace {

// A folder of records left by an earlier version goes into the table the first
// time the database is open for a collection. False when records stay behind.
bool takeOverRecords(Station &s)
{
    int taken = 0;
    QString error;
    const bool done = takeOverRecordFolder(s.dir, s.events, &taken, &error);
    const QString when = QLatin1Char(' ') + regionalDateTime(s.clock.wallTime());
    if (taken > 0)
        s.link.AppendLogLine(QStringLiteral("Registros da pasta coleta transferidos para o banco de dados: ")
                             + QString::number(taken) + when);
    if (!done)
        s.link.AppendLogLine(QStringLiteral("Falha ao transferir a pasta coleta para o banco de dados: ") + error
                             + when);
    return done;
}

// How many leading bytes of the download were stored already: the whole record
// when the download begins with it, else none (the unit emptied its logger since).
int storedPrefix(const QByteArray &record, const QByteArray &image)
{
    return !record.isEmpty() && image.startsWith(record) ? int(record.size()) : 0;
}

} // namespace

namespace {

// The part of the run's one progress bar that a unit fills: the bar tells the
// whole run, never starting again at each unit.
struct BarShare {
    int from = 0;
    int span = 100;
};

// `done` of `total` steps of the unit.
void showShare(Station &s, BarShare bar, size_t done, size_t total)
{
    s.view.setValue(kProgressBar, bar.from + int(qint64(bar.span) * qint64(done) / qint64(std::max<size_t>(total, 1))));
}

UnitOutcome collectUnit(Station &s, BarShare bar);

} // namespace

UnitOutcome CollectUnit(Station &s)
{
    return collectUnit(s, BarShare{});
}

namespace {

UnitOutcome collectUnit(Station &s, BarShare bar)
{
    Link &l = s.link;
    DeviceState &d = s.device;
    UnitOutcome out;
    out.address = s.selection.currentAddress();
    s.view.setColor(kProgressBar, QString());

    // A flag left by an earlier unit's exchange must not skip this one.
    l.ReplyCrcFailed = false;
    l.takePortFailure();
    showShare(s, bar, 0, 1);
    ReadDataLoggerSize(s);
    if (l.takePortFailure()) {
        out.result = UnitResult::PortLost;
        return out;
    }
    if (l.ReplyCrcFailed) {
        l.ReplyCrcFailed = false;
        out.result = UnitResult::NoSize;
        out.silent = l.replyCheck() == ReplyCheck::Missing;
        return out;
    }
    // No valid size (port failure, not a read reply, beyond the logger): the size
    // left from the previous unit must not be downloaded.
    if (!d.loggerSizeValid || d.LoggerByteCount > kMaxLoggerBytes) {
        if (s.port.isOpen())
            logUnit(s, QStringLiteral("Tamanho do datalogger invalido"));
        out.result = UnitResult::InvalidSize;
        return out;
    }

    const int byteCount = d.LoggerByteCount;
    const std::vector<Chunk> plan = downloadPlan(byteCount);
    // A download whose retried chunks do not read back the same is tried once
    // more, whole, after the line is quiet: the usual cause is a chunk answered
    // late, which a second pass seldom meets again.
    for (int pass = 1;; ++pass) {
        d.LoggerImageOffset = 0;
        std::vector<size_t> retried;
        for (size_t i = 0; i < plan.size(); ++i) {
            const Chunk &c = plan[i];
            // The program is closing or the operator cancelled: end after the
            // exchange under way. Nothing was stored or acknowledged, so the unit
            // keeps every event.
            if (s.stopRequested || s.cancelRequested) {
                out.result = UnitResult::Skipped;
                return out;
            }
            const bool full = c.count == reg::MaxReadCount;
            int asked = 0;
            const ChunkRead r = readChunk(s, c, full, kExchangeAttempts, &asked);
            if (r == ChunkRead::PortLost) {
                out.result = UnitResult::PortLost;
                return out;
            }
            if (r == ChunkRead::Failed) {
                // Bytes of an earlier download may sit where this chunk belongs.
                logUnit(s, QStringLiteral("Download incompleto, dados mantidos no servo"));
                out.result = UnitResult::Incomplete;
                return out;
            }
            if (asked > 1)
                retried.push_back(i);
            showShare(s, bar, i + 1, plan.size() + 1);
            d.LoggerImageOffset += 2 * c.count;
            if (!full)
                s.view.setText(kEdit2, QStringLiteral("8"));
        }
        // A download that needed a retry may hold a late reply in the wrong place:
        // nothing is stored or acknowledged until a second read confirms it.
        if (retried.empty())
            break;
        // Whatever is still on its way from the download must not answer these reads.
        const bool drained = l.drainLine() >= 0;
        if (!drained)
            s.op.message(kE017);
        const Confirmation c = drained ? confirmChunks(s, plan, chunksToConfirm(plan, retried, d.LoggerImage.data()))
                                       : Confirmation::PortLost;
        if (c == Confirmation::PortLost) {
            out.result = UnitResult::PortLost;
            return out;
        }
        if (c == Confirmation::Confirmed)
            break;
        if (pass == 2) {
            logUnit(s, QStringLiteral("Download nao confirmado, dados mantidos no servo"));
            out.result = UnitResult::Unconfirmed;
            return out;
        }
        logUnit(s, QStringLiteral("Download nao confirmado, lido de novo"));
        if (l.drainLine() < 0) {
            s.op.message(kE017);
            out.result = UnitResult::PortLost;
            return out;
        }
    }
    out.bytesDownloaded = byteCount;

    // Rows carry the unit's own count, never one left from another unit.
    bool counted = false;
    for (int attempt = 0; attempt < kExchangeAttempts && !counted; ++attempt) {
        counted = ReadPieceCounter(s);
        if (!s.port.isOpen())
            break;
    }
    if (!counted) {
        logUnit(s, QStringLiteral("Contador nao responde, dados mantidos no servo"));
        out.result = UnitResult::NoCounter;
        return out;
    }
    // The unit's own time of this collection: its events carry its clock, so
    // what is known of it ends there, not at the PC's time. A unit that does not
    // tell it keeps the offset of its last collection that did.
    l.takePortFailure();
    const std::optional<QDateTime> unitTime = ReadUnitClock(s, kE017);
    if (l.takePortFailure()) {
        out.result = UnitResult::PortLost;
        return out;
    }
    if (unitTime) {
        // Whole seconds on both sides: the unit's clock has no finer ones.
        const QDateTime pc = s.clock.wallTime();
        const QTime t = pc.time();
        out.clockOffset = QDateTime(pc.date(), QTime(t.hour(), t.minute(), t.second()), Qt::UTC).secsTo(*unitTime);
    } else {
        logUnit(s, QStringLiteral("Relogio nao respondeu"));
    }

    auto notStored = [&](const QString &logText) {
        logUnit(s, logText);
        out.result = UnitResult::NotStored;
        return out;
    };
    const QString kept = QStringLiteral("Falha ao gravar no banco de dados, dados mantidos no servo");
    const QByteArray image(reinterpret_cast<const char *>(d.LoggerImage.data()), byteCount);
    // A table that cannot be opened takes nothing: the row building below then
    // shows its messages and fails.
    int prefix = 0;
    const bool tableOpen = s.events.open(eventDatabasePath(s.config.databasePath, s.dir));
    if (tableOpen) {
        // A record of this unit that the table could not take would be missed:
        // its events stay in the unit until it can.
        if (!takeOverRecords(s) && QFile::exists(StoredLogger::path(s.dir, out.address))) {
            s.op.message(kE047);
            return notStored(kept);
        }
        // Which bytes of this download are rows already: the unit's record, kept
        // with the rows until the unit confirms it dropped them.
        const StoredRecord record = s.events.loggerRecord(out.address);
        if (record.state == StoredRecord::State::Bytes) {
            prefix = storedPrefix(record.bytes, image);
        } else if (record.state == StoredRecord::State::Unreadable) {
            // Only a hint: the unit's rows tell what is stored, and the commit
            // below writes a sound record again.
            logUnit(s, QStringLiteral("Registro da coleta ilegivel (") + record.error
                           + QStringLiteral("), eventos conferidos com o banco de dados"));
            s.op.message(kRecordUnreadable.arg(out.address));
            const std::optional<int> stored = prefixStoredAsRows(s, byteCount);
            if (!stored) {
                s.op.message(kE047);
                return notStored(kept); // what was stored cannot be told: keep the events in the unit
            }
            prefix = *stored;
        }
    }
    // The rows and the record of the whole download go in one transaction: a
    // stop or a failure before its end leaves neither.
    const DecodeResult rows = DecodeLoggerImage(s, prefix, LoggerRecord{out.address, image, out.clockOffset},
                                                tableOpen ? RowsTable::Open : RowsTable::FailedToOpen);
    if (!rows.stored)
        return notStored(kept);
    out.rowsStored = rows.rows;

    out.result = UnitResult::Collected;
    out.ackConfirmed = AcknowledgeDownload(s);
    // An acknowledgement whose reply was lost may still have emptied the
    // logger. Kept, the record would take records the unit logs later with the
    // same bytes (a clock restarted at the same moment) for stored ones: the
    // size, read again at once, tells. A logger that shrank below the download
    // was emptied; one that did not keeps the record for the next download.
    if (!out.ackConfirmed && !l.portFailed() && s.port.isOpen()) {
        l.ReplyCrcFailed = false;
        if (ReadDataLoggerSize(s) && d.loggerSizeValid && d.LoggerByteCount < byteCount) {
            out.ackConfirmed = true;
            logUnit(s, QStringLiteral("Confirmacao perdida; datalogger esvaziado, conferido pelo tamanho"));
        }
        l.ReplyCrcFailed = false;
    }
    // Only a confirmed acknowledgement forgets the stored bytes; kept otherwise,
    // the record only tells the next download which of its bytes are stored.
    // Left by a failure here, it is harmless: the next download no longer
    // begins with those bytes.
    if (out.ackConfirmed && !s.events.clearLoggerRecord(out.address))
        logUnit(s, QStringLiteral("Falha ao registrar o download"));
    showShare(s, bar, 1, 1);
    return out;
}

} // namespace

CollectionReport RunCollection(Station &s, const std::function<void(const UnitOutcome &)> &afterUnit)
{
    CollectionReport report;
    Selection &sel = s.selection;
    s.view.setValue(kProgressBar, 0);
    if (!s.checkSelection(kW048, kW049Collect))
        return report;
    report.started = true;
    s.cancelRequested = false;
    const ProgressHold hold;
    const int count = sel.SelectedCount;
    bool &ended = report.endedEarly;
    for (sel.CurrentIndex = 1; sel.CurrentIndex <= count; ++sel.CurrentIndex) {
        report.cancelled = report.cancelled || s.cancelRequested;
        if (s.stopRequested || report.cancelled || ended) {
            // A store or a port that failed for one unit fails for the next: the
            // others keep their events, and the log names them.
            if (ended)
                logUnit(s, QStringLiteral("Coleta interrompida, dados mantidos no servo"));
            report.units.push_back({sel.currentAddress(), UnitResult::Skipped});
            continue;
        }
        s.view.setText(kCollectStatus, kCollecting.arg(s.currentMachineName()).arg(sel.CurrentIndex).arg(count));
        const int from = (sel.CurrentIndex - 1) * 100 / count;
        report.units.push_back(collectUnit(s, BarShare{from, sel.CurrentIndex * 100 / count - from}));
        report.cancelled = report.cancelled || s.cancelRequested;
        const UnitResult r = report.units.back().result;
        // The states reporting tools read follow the rows; the rows are what
        // counts, so a failure here is logged and the run goes on.
        if (r == UnitResult::Collected) {
            QString error;
            if (!refreshMachineStates(s, report.units.back().address, &error)) {
                logUnit(s, QStringLiteral("Falha ao atualizar os estados das maquinas (") + error + QLatin1Char(')'));
                report.statesNotKept.push_back(report.units.back().address);
                report.statesError = error;
            }
        }
        if (afterUnit)
            afterUnit(report.units.back());
        if (r == UnitResult::PortLost) {
            // Closed, the port is opened afresh by the next operation: a
            // converter plugged back in is found again.
            s.port.close();
            logUnit(s, QStringLiteral("Porta perdida, dados mantidos no servo"));
        }
        ended = r == UnitResult::NotStored || r == UnitResult::PortLost;
    }
    if (ended) {
        QStringList again;
        for (const UnitOutcome &u : report.units)
            if (!u.ok() && u.result != UnitResult::Collected)
                again << QString::number(u.address);
        s.op.message(kCollectAgain + again.join(QStringLiteral(", ")));
    }
    sel.CurrentIndex = count;
    // Full only when every unit was collected: a cancelled run, or one that
    // left units out, never shows 100 %.
    if (report.ok())
        s.view.setValue(kProgressBar, 100);
    s.view.setText(kCollectStatus,
                   collectionSummary(report, [&s](uint8_t a) { return s.machines.name(a); }));
    return report;
}

CollectionReport Button3Click(Station &s)
{
    CollectionReport r = RunCollection(s);
    // A unit left out (its events still in it) is named at once; after a run
    // that ended early the message to collect again has named them already.
    const bool leftOut = std::any_of(r.units.begin(), r.units.end(),
                                     [](const UnitOutcome &u) { return u.result != UnitResult::Collected; });
    if (r.started && leftOut && !r.endedEarly && !s.stopRequested)
        s.op.message(s.view.text(kCollectStatus));
    return r;
}

std::vector<uint8_t> offerClockSet(Station &s, const CollectionReport &r)
{
    QStringList notices;
    std::vector<uint8_t> off;
    for (const UnitOutcome &u : r.units) {
        const QString notice = clockOffsetNotice(u, s.machines.name(u.address));
        if (notice.isEmpty())
            continue;
        notices << notice;
        off.push_back(u.address);
    }
    std::vector<uint8_t> set;
    if (off.empty() || s.stopRequested
        || s.op.question(kSetClocksQuestion.arg(notices.join(QLatin1Char('\n'))), Buttons::YesNo,
                         DefaultButton::Abandon)
               != Answer::Yes)
        return set;
    // One unit at a time, as the operator would select it; the selection comes back afterwards.
    const Selection saved = s.selection;
    for (const uint8_t a : off) {
        if (s.stopRequested)
            break;
        Selection &sel = s.selection;
        sel.clear();
        sel.SelectedAddresses[1] = a;
        sel.SelectedCount = 1;
        sel.CurrentIndex = 1;
        sel.SelectedText = QString::number(a);
        if (Button1Click(s))
            set.push_back(a);
    }
    s.selection = saved;
    return set;
}

} // namespace qm
