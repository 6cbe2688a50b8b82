#pragma once
// The working directory `dados` and the files the program keeps in it.

#include <QDir>
#include <QString>

namespace qm {

struct WorkDir {
    QString dir; // the `dados` directory

    QString file(const QString &name) const { return QDir(dir).filePath(name); }
    QString settingsPath() const { return file(QStringLiteral("QM7305Konfg.txt")); }
    QString machineListPath() const { return file(QStringLiteral("QM7305makina.txt")); }
    QString logPath() const { return file(QStringLiteral("QM_7305Log.txt")); }
    QString databasePath() const { return file(QStringLiteral("QM7305.sqlite")); }
    // The built-in simulator's units between runs.
    QString simStatePath() const { return file(QStringLiteral("simulador.json")); }
};

} // namespace qm
