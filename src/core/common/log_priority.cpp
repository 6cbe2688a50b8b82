/*
 * Ranks a message by the code that ends it, prefixes lines with a syslog level for the journal,
 * and checks the JOURNAL_STREAM value against a given device and inode.
 */
#include "core/common/log_priority.h"

#include <QRegularExpression>

namespace qm {

LogPriority messagePriority(const QString &text)
{
    // The code closes the text, after a blank or attached to the last word.
    static const QRegularExpression code(QStringLiteral("([EW])\\d{3}\\s*$"));
    const auto m = code.match(text);
    if (!m.hasMatch())
        return LogPriority::Notice;
    // For example, "Falha W012" gives Warning, "ErroE001" gives Error, and "Feito" gives Notice.
    return m.capturedView(1) == QLatin1String("E") ? LogPriority::Error : LogPriority::Warning;
}

QString journalText(LogPriority p, const QString &text, bool journal)
{
    if (!journal)
        return text;
    const QString prefix = QStringLiteral("<%1>").arg(int(p));
    QString out = prefix + text;
    // Every line gets the prefix, so for an error "a\nb" becomes "<3>a\n<3>b".
    out.replace(QLatin1Char('\n'), QLatin1Char('\n') + prefix);
    return out;
}

bool isJournalStream(const QByteArray &journalStream, quint64 device, quint64 inode)
{
    const QList<QByteArray> parts = journalStream.split(':');
    // Anything but exactly one colon, such as "8:1:2" or an empty value, is rejected before any
    // number is read.
    if (parts.size() != 2)
        return false;
    bool okDevice = false, okInode = false;
    const quint64 d = parts[0].toULongLong(&okDevice), i = parts[1].toULongLong(&okInode);
    return okDevice && okInode && d == device && i == inode;
}

} // namespace qm
