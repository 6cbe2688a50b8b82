#include "core/collect/stored_logger.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <cstring>

namespace qm {

QString StoredLogger::path(const WorkDir &dir, uint8_t address)
{
    return QDir(dir.file(QStringLiteral("coleta")))
        .filePath(QStringLiteral("servo%1.bin").arg(address, 3, 10, QLatin1Char('0')));
}

namespace {
const QByteArray kPendingMagic = QByteArrayLiteral("QM7305-PENDENTE\n");
} // namespace

std::optional<QByteArray> StoredLogger::load(const WorkDir &dir, uint8_t address,
                                             const std::function<std::optional<bool>(qint64)> &committedAfter)
{
    QFile f(path(dir, address));
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray bytes = f.readAll();
    if (!bytes.startsWith(kPendingMagic))
        return bytes;
    QDataStream in(bytes.mid(kPendingMagic.size()));
    PendingStore p;
    in >> p.lastIdBefore >> p.storedBefore >> p.image;
    if (in.status() != QDataStream::Ok || p.storedBefore < 0 || p.storedBefore > p.image.size())
        return std::nullopt;
    const auto committed = committedAfter(p.lastIdBefore);
    if (!committed)
        return std::nullopt;
    return *committed ? p.image : p.image.left(p.storedBefore);
}

bool StoredLogger::savePending(const WorkDir &dir, uint8_t address, const PendingStore &pending)
{
    QByteArray bytes = kPendingMagic;
    QDataStream out(&bytes, QIODevice::Append);
    out << pending.lastIdBefore << pending.storedBefore << pending.image;
    return save(dir, address, bytes);
}

bool StoredLogger::save(const WorkDir &dir, uint8_t address, const QByteArray &bytes)
{
    const QString p = path(dir, address);
    if (bytes.isEmpty())
        return !QFile::exists(p) || QFile::remove(p);
    if (!QDir().mkpath(QFileInfo(p).absolutePath()))
        return false;
    QSaveFile f(p);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

int StoredLogger::storedPrefix(const QByteArray &record, const uint8_t *image, int byteCount)
{
    const int n = int(record.size());
    if (n == 0 || n > byteCount || !image)
        return 0;
    return std::memcmp(record.constData(), image, size_t(n)) == 0 ? n : 0;
}

} // namespace qm
