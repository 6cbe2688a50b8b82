/*
 * Reads a whole file into lines and writes a whole file through a temporary copy, both with CR LF
 * ends. It can also append one line to an existing file.
 */
#include "core/common/text_file.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

namespace qm {

namespace {
QString decode(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    // The whole buffer is decoded again as Latin-1, so one bad byte decides the encoding for every
    // line.
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);
    return text;
}
} // namespace

std::optional<QStringList> readTextLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return std::nullopt;
    QString text = decode(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // "a\r\nb\r\n" splits into "a\r", "b\r" and ""; the trailing empty entry is dropped and the
    // CRs are chopped, giving "a" and "b". An empty file yields no lines.
    QStringList lines = text.split(QLatin1Char('\n'));
    // A final line end does not start another line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QString &l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    return lines;
}

bool writeTextLines(const QString &path, const QStringList &lines)
{
    // Written to a temporary file and renamed, so a failure never leaves half a file.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray out;
    for (const QString &l : lines)
        out += l.toUtf8() + "\r\n";
    // A short write returns before commit, so QSaveFile discards the temporary copy and the target
    // stays as it was.
    if (f.write(out) != out.size())
        return false;
    return f.commit();
}

bool appendTextLine(const QString &path, const QString &line)
{
    QFile f(path);
    // The exists check stops Append from creating a new file.
    if (!f.exists())
        return false;
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QByteArray out = line.toUtf8() + "\r\n";
    if (f.write(out) != out.size())
        return false;
    return f.flush();
}

} // namespace qm
