#include "core/settings/work_dir_setup.h"

#include "core/common/work_dir.h"
#include "core/settings/machine_list.h"
#include "core/store/database.h"
#include "core/store/tables.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QFile>

namespace qm {

namespace {
// Whether a file can be made in `dir`. QFileInfo::isWritable does not look at
// NTFS permissions, so "C:\Program Files\..." would pass it on Windows.
bool canWriteIn(const QString &dir)
{
    QTemporaryFile probe(QDir(dir).filePath(QStringLiteral("qm7305-XXXXXX.tmp")));
    return probe.open();
}
} // namespace

WorkDirChoice chooseWorkDir(const QString &programDir, const QString &userData)
{
    const QString beside = QDir(programDir).filePath(QStringLiteral("dados"));
    // An installed program has its shared data folder beside its bin folder; a
    // privileged user could write into /usr/bin, which must not get a dados.
    const bool installed = QFileInfo::exists(QDir(programDir).filePath(QStringLiteral("../share/qm7305")));
    if (QFileInfo::exists(beside) || (!installed && canWriteIn(programDir)))
        return {beside, false};
    return {QDir(userData).filePath(QStringLiteral("dados")), true};
}

QString userDataFolder()
{
    // One folder for the window, the command line and the simulator alike,
    // whatever each program is called.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("qm7305"));
}

bool makeWorkDir(const QString &dir, QString *error)
{
    if (!QDir().mkpath(dir)) {
        *error = QStringLiteral("nao foi possivel criar o diretorio ") + dir;
        return false;
    }
    const WorkDir w{dir};
    for (const char *name : {"QM7305Konfg.txt", "QM7305makina.txt", "QM_7305Log.txt", "Tada.wav", "Manu_Rel.html"}) {
        const QString target = w.file(QString::fromLatin1(name));
        if (QFile::exists(target))
            continue;
        const QString source = QStringLiteral(":/dados.template/") + QString::fromLatin1(name);
        if (!QFile::copy(source, target)) {
            *error = QStringLiteral("nao foi possivel criar ") + target;
            return false;
        }
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    if (QFile::exists(w.databasePath()))
        return true;
    if (!Database::createFromSchema(w.databasePath(), schemaScript(), error))
        return false;
    // The machine table starts with the machines of the list, so that a rename
    // finds their rows.
    Database db;
    MachineList machines;
    if (!db.open(w.databasePath()) || !machines.load(w.machineListPath())) {
        *error = QStringLiteral("nao foi possivel preencher a tabela Geral");
        return false;
    }
    MachineTable table(db);
    for (int a = 1; a < machines.count(); ++a) {
        if (!table.put(a, machines.name(a))) {
            *error = table.lastError();
            return false;
        }
    }
    return true;
}

} // namespace qm
