#include "core/collect/collection.h"

#include "core/collect/event_rows.h"
#include "core/collect/stored_logger.h"
#include "core/common/regional.h"
#include "core/device/counter_ops.h"
#include "core/device/logger_ops.h"
#include "core/device/registers.h"
#include "core/link/modbus_codec.h"
#include "core/station.h"
#include "core/store/event_table.h"

#include <QFile>

namespace qm {

namespace {

constexpr int kFullChunkReply = 5 + 2 * reg::MaxReadCount;

void logUnit(Station &s, const QString &what)
{
    s.link.AppendLogLine(QStringLiteral("Servo ") + s.currentMachineName() + QLatin1Char(' ') + what + QLatin1Char(' ')
                         + regionalDateTime(s.clock.wallTime()));
}

enum class ChunkRead { Ok, Failed, PortLost };

// One chunk, asked again while its reply is missing, short or corrupt.
ChunkRead readChunk(Station &s, const Chunk &c, bool full)
{
    Link &l = s.link;
    DeviceState &d = s.device;
    const int expected = full ? kFullChunkReply : 5 + 2 * c.count;
    for (int attempt = 0; attempt < kExchangeAttempts; ++attempt) {
        d.ChunkRegisterCount = uint8_t(c.count);
        d.ExpectedReplyLength = expected;
        l.BuildReadRequest(c.start, uint8_t(c.count));
        l.takePortFailure();
        if (!l.openPort(kE017) || !l.transmit(8, 0, 10, kE017))
            return ChunkRead::PortLost;
        if (full) {
            // The bar moves while the reply comes in.
            for (int i = 0; i < 3; ++i) {
                l.awaitReply(200);
                s.view.stepProgress(kProgressBar, 10);
            }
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

UnitOutcome CollectUnit(Station &s)
{
    Link &l = s.link;
    DeviceState &d = s.device;
    UnitOutcome out;
    out.address = s.selection.currentAddress();
    s.view.setColor(kProgressBar, QString());

    // A flag left by an earlier unit's exchange must not skip this one.
    l.ReplyCrcFailed = false;
    l.takePortFailure();
    ReadDataLoggerSize(s);
    if (l.takePortFailure()) {
        out.result = UnitResult::PortLost;
        return out;
    }
    if (l.ReplyCrcFailed) {
        l.ReplyCrcFailed = false;
        out.result = UnitResult::NoSize;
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
    d.LoggerImageOffset = 0;
    for (const Chunk &c : downloadPlan(byteCount)) {
        // The program is closing: end after the exchange under way. Nothing was
        // stored or acknowledged, so the unit keeps every event.
        if (s.stopRequested) {
            out.result = UnitResult::Skipped;
            return out;
        }
        const bool full = c.count == reg::MaxReadCount;
        const ChunkRead r = readChunk(s, c, full);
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
        d.LoggerImageOffset += 2 * c.count;
        if (!full)
            s.view.setText(kEdit2, QStringLiteral("8"));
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
    if (s.events.open(eventDatabasePath(s.config.databasePath, s.dir))) {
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
    const DecodeResult rows = DecodeLoggerImage(s, prefix, LoggerRecord{out.address, image});
    if (!rows.stored)
        return notStored(kept);
    out.rowsStored = rows.rows;

    out.result = UnitResult::Collected;
    out.ackConfirmed = AcknowledgeDownload(s);
    // Only a confirmed acknowledgement forgets the stored bytes; kept otherwise,
    // the record only tells the next download which of its bytes are stored.
    // Left by a failure here, it is harmless: the next download no longer
    // begins with those bytes.
    if (out.ackConfirmed && !s.events.clearLoggerRecord(out.address))
        logUnit(s, QStringLiteral("Falha ao registrar o download"));
    s.view.stepProgress(kProgressBar, 3);
    return out;
}

CollectionReport RunCollection(Station &s)
{
    CollectionReport report;
    Selection &sel = s.selection;
    s.view.setValue(kProgressBar, 0);
    if (!s.checkSelection(kW048, kW049))
        return report;
    report.started = true;
    const int count = sel.SelectedCount;
    bool ended = false;
    for (sel.CurrentIndex = 1; sel.CurrentIndex <= count; ++sel.CurrentIndex) {
        if (s.stopRequested || ended) {
            // A store or a port that failed for one unit fails for the next: the
            // others keep their events, and the log names them.
            if (ended)
                logUnit(s, QStringLiteral("Coleta interrompida, dados mantidos no servo"));
            report.units.push_back({sel.currentAddress(), UnitResult::Skipped});
            continue;
        }
        s.view.setValue(kProgressBar, 0);
        report.units.push_back(CollectUnit(s));
        const UnitResult r = report.units.back().result;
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
    s.view.stepProgress(kProgressBar, 30);
    return report;
}

CollectionReport Button3Click(Station &s)
{
    return RunCollection(s);
}

} // namespace qm
