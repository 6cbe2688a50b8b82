#pragma once

#include <QString>

namespace qm {

// Makes a working directory for a fresh installation: the settings file, the
// machine list, an empty log, the alert sound and a database made by the schema script. Files that
// are already there are kept. False with `error` set on failure.
bool makeWorkDir(const QString &dir, QString *error);

// The schema script that makes a fresh database.
QString schemaScript();

} // namespace qm
