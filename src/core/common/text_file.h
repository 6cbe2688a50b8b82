#pragma once
// The working files are plain text with CR LF line ends, read and written whole.

#include <QString>
#include <QStringList>
#include <optional>

namespace qm {

// Lines of the file without their ends; std::nullopt when it cannot be read.
// Files written by older Windows installations may be in the ANSI code page:
// text that is not valid UTF-8 is taken as Latin-1.
std::optional<QStringList> readTextLines(const QString &path);
// Writes every line followed by CR LF over the file; false on failure.
bool writeTextLines(const QString &path, const QStringList &lines);
// Appends one line and CR LF to a file that must already exist; false on failure.
bool appendTextLine(const QString &path, const QString &line);

} // namespace qm
