#pragma once
// A single PC's history moves into a plant's database: the rows of a working
// directory's SQLite file(s) are copied under the line's name, in one
// transaction on the target, so an interrupted copy leaves nothing behind and
// is simply run again. The target remembers, per line and table, the last row
// it took (`tbCopia`): a second run copies only rows added since, never one
// twice.

#include <QMap>
#include <QString>
#include <functional>
#include <vector>

namespace qm {

struct CopySource {
    QString tablesPath; // machines, faults, maintenance
    QString eventsPath; // tbHorimetro and tbColeta (often the same file)
};

struct CopyCounts {
    QMap<QString, qint64> rows; // rows written per table
    bool firstCopy = false;     // the line had never been copied in
    // Every unit the file holds events of, in address order: the ones whose
    // machine states the target computes next, new rows or not, so that a copy
    // run again completes what a failure there left out.
    std::vector<int> units;
};

// `progress` is told the table being copied and the rows done so far.
bool copyLineDatabase(const CopySource &source, const QString &target, const QString &line, CopyCounts *counts,
                      QString *error, const std::function<void(const QString &, qint64)> &progress = {});

} // namespace qm
