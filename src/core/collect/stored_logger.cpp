/*
 * Reads the per-unit record files of the folder `coleta` and moves them into the event table. load
 * returns a plain file's bytes as they stand; a file that starts with the pending header is
 * settled by asking whether the unit got rows after the id it holds: if so the whole download
 * counts, otherwise only the bytes stored before. takeOverRecordFolder loads every servoNNN.bin,
 * hands all records to the table in one call, and only then removes the files and the emptied
 * folder, syncing the folders so the removals last.
 */
#include "core/collect/stored_logger.h"

#include "core/store/event_table.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace qm {

namespace {

// Marks a record written before its rows' commit; a file without it holds plain stored bytes.
const QByteArray kPendingMagic = QByteArrayLiteral("QM7305-PENDENTE\n");

// A removal is durable once its folder is synced (SQLite syncs its own file;
// a removed entry lives in the folder). Windows has no such call for folders.
void syncFolder(const QString &path)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(path);
#endif
}

} // namespace

QString StoredLogger::path(const WorkDir &dir, uint8_t address)
{
    // The address is zero-padded to three digits: address 7 gives servo007.bin, the form the name
    // pattern in takeOverRecordFolder accepts.
    return QDir(folder(dir)).filePath(QStringLiteral("servo%1.bin").arg(address, 3, 10, QLatin1Char('0')));
}

StoredLogger::FileRecord StoredLogger::load(const QString &path,
                                            const std::function<std::optional<bool>(qint64)> &committedAfter)
{
    FileRecord r;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        // A missing file means nothing stored yet (Bytes, empty); a file that exists but will not
        // open is Corrupt.
        r.state = f.exists() ? Read::Corrupt : Read::Bytes;
        return r;
    }
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        r.state = Read::Corrupt;
        return r;
    }
    if (!bytes.startsWith(kPendingMagic)) {
        r.bytes = bytes;
        return r;
    }
    // The table's last id before the commit, the bytes stored before it, and the download.
    QDataStream in(bytes.mid(kPendingMagic.size()));
    qint64 lastIdBefore = 0;
    int storedBefore = 0;
    QByteArray image;
    in >> lastIdBefore >> storedBefore >> image;
    // A failed read, trailing data, or a stored count outside the image makes the record Corrupt
    // instead of guessing.
    if (in.status() != QDataStream::Ok || !in.atEnd() || storedBefore < 0 || storedBefore > image.size()) {
        r.state = Read::Corrupt;
        return r;
    }
    const auto committed = committedAfter(lastIdBefore);
    if (!committed) {
        // The table could not answer, so no bytes are taken from this file.
        r.state = Read::Unsettled;
        return r;
    }
    // With storedBefore 300 of a 1000-byte image: rows above lastIdBefore mean the commit landed
    // and all 1000 bytes count; no such rows mean only 300.
    r.bytes = *committed ? image : image.left(storedBefore);
    return r;
}

bool takeOverRecordFolder(const WorkDir &dir, EventTable &events, int *taken, QString *error)
{
    *taken = 0;
    const QString folder = StoredLogger::folder(dir);
    QDir d(folder);
    if (!d.exists())
        return true;
    static const QRegularExpression name(QStringLiteral("^servo(\\d{3})\\.bin$"));
    std::vector<TakenRecord> records;
    QStringList files;
    for (const QString &file : d.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        const auto m = name.match(file);
        const int address = m.hasMatch() ? m.captured(1).toInt() : 0;
        // Names such as servo000.bin or servo250.bin, or any other file, stay in place and so keep
        // the folder.
        if (address < 1 || address > 247)
            continue; // not a record: the folder stays
        const QString endereco = QString::number(address);
        const auto record =
            StoredLogger::load(d.filePath(file), [&](qint64 id) { return events.hasRowsAfter(id, endereco); });
        // One unsettled file ends the take-over before anything reaches the table, so no file is
        // removed.
        if (record.state == StoredLogger::Read::Unsettled) {
            *error = QStringLiteral("registro pendente de ") + file + QStringLiteral(" nao resolvido: ")
                     + events.lastError();
            return false;
        }
        TakenRecord t{uint8_t(address), std::nullopt};
        // Corrupt files are handed over with no bytes and removed like the rest.
        if (record.state == StoredLogger::Read::Bytes)
            t.bytes = record.bytes;
        records.push_back(t);
        files << file;
    }
    // All records go in one call; if it fails, every file stays for the next attempt.
    if (!records.empty() && !events.takeOverRecords(records)) {
        *error = events.lastError();
        return false;
    }
    *taken = int(files.size());
    bool removed = true;
    for (const QString &file : files) {
        // A failed removal does not stop the others; `error` keeps the last path that failed.
        if (!d.remove(file)) {
            removed = false;
            *error = QStringLiteral("nao foi possivel apagar ") + d.filePath(file);
        }
    }
    syncFolder(folder);
    // The folder goes only when every file was removed and nothing else, hidden entries included,
    // is left in it.
    if (removed && d.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (!QDir(dir.dir).rmdir(QStringLiteral("coleta"))) {
            removed = false;
            *error = QStringLiteral("nao foi possivel apagar ") + folder;
        }
        syncFolder(dir.dir);
    }
    return removed;
}

} // namespace qm
