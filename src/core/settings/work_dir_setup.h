#pragma once

#include <QString>

namespace qm {

// Makes a working directory for a fresh installation: the settings file, the
// machine list, an empty log, the alert sound and a database made by the schema script. Files that
// are already there are kept. False with `error` set on failure.
bool makeWorkDir(const QString &dir, QString *error);

// Where the working directory is when no --dados names it: `dados` beside the
// program when it is there, or when the program runs from a folder that can be
// written (a build or an unpacked folder); for an installed program (its
// shared data beside its bin folder) or a read-only folder, `dados` in the
// user's data folder `userData`.
struct WorkDirChoice {
    QString dir;
    bool inUserData = false;
};
WorkDirChoice chooseWorkDir(const QString &programDir, const QString &userData);
// `userData` of chooseWorkDir: the user's data folder shared by all the programs.
QString userDataFolder();

} // namespace qm
