/*
 * Carries out the fault log's operations on the table in the main database: noting, searching,
 * deleting one row and emptying it. Each operation opens the database on demand through
 * openFaultTable. Each works from FaultLog's currentId, which currentRow keeps valid by falling
 * back to the first row. SearchFault keeps FaultSearchStarted across calls, so a later click
 * resumes from the current row, and reaching the end makes the next search start over.
 */
#include "core/faults/fault_log.h"

#include "core/faults/fault_poll.h"
#include "core/store/fault_rows.h"
#include "core/station.h"


namespace qm {

bool openFaultTable(Station &s)
{
    return s.db.isOpen() || s.db.open(tablesDatabasePath(s.config.databasePath, s.dir));
}

namespace {

// The current row's key: the selected row while it exists, else the first row.
std::optional<qint64> currentRow(Station &s, FaultLog &log)
{
    FaultRows rows(s.db);
    // A stored id whose row was removed gives way to the first row's id, which is none on an empty
    // table; the result is stored either way.
    if (log.currentId && rows.row(*log.currentId))
        return log.currentId;
    log.currentId = rows.firstId();
    return log.currentId;
}

} // namespace

bool btAnotarFalhaClick(Station &s, FaultLog &log)
{
    // A cancelled dialog yields an empty note and returns false without a message; longer input is
    // cut to 255 characters.
    const QString note = s.op.input(kNoteCaption, QString(), QString()).value_or(QString()).left(kNoteMaxLength);
    if (note.isEmpty())
        return false;
    if (!openFaultTable(s)) {
        s.op.message(kE038);
        return false;
    }
    const auto id = currentRow(s, log);
    if (!id)
        return false;
    FaultTable table(s.db);
    if (!table.setNote(*id, note)) {
        s.op.message(kE038);
        return false;
    }
    log.currentColumn = kNoteColumn;
    return true;
}

bool SearchFault(Station &s, FaultLog &log)
{
    if (!openFaultTable(s)) {
        s.op.message(kE038);
        return false;
    }
    FaultRows rows(s.db);
    qint64 from = 0;
    // The first search scans from id 0; later ones start from the current row.
    if (!log.FaultSearchStarted) {
        log.FaultSearchStarted = true;
        log.currentId = rows.firstId();
    } else if (const auto id = currentRow(s, log)) {
        from = *id;
    }
    for (;;) {
        bool failed = false;
        const auto row = rows.nextFault(from, &failed);
        if (failed) {
            s.op.message(kE038);
            return false;
        }
        if (!row) {
            s.op.message(kW056Falhas);
            log.FaultSearchStarted = false;
            return false;
        }
        log.currentId = row->id;
        // The refused row stays current, so the operator is left on the row whose state is empty.
        if (row->Estado_Servo.isNull() || row->Estado_Servo.toString().isEmpty()) {
            s.op.message(kE042Falhas);
            return false;
        }
        log.currentColumn = kFoundColumn;
        if (s.op.titledQuestion(kFoundTitle, kSearchAgain, Buttons::YesCancel) != Answer::Yes)
            return true;
        // Yes continues past this row; any other answer ends with the found row current.
        from = row->id + 1;
    }
}

bool btDeletarRegClick(Station &s, FaultLog &log)
{
    if (s.op.question(kDeleteFaultRowQuestion, Buttons::YesNoCancel, DefaultButton::Abandon) != Answer::Yes)
        return false;
    if (!openFaultTable(s)) {
        s.op.message(kE038);
        return false;
    }
    const auto id = currentRow(s, log);
    // With no current row there is nothing to delete, which counts as success.
    if (!id)
        return true;
    FaultRows rows(s.db);
    // The row after it becomes current, or the one before when it was the last.
    auto next = rows.nextId(*id);
    if (!next)
        next = rows.previousId(*id);
    if (!rows.remove(*id)) {
        s.op.message(kE038);
        return false;
    }
    log.currentId = next;
    return true;
}

bool clearFaultTable(Station &s)
{
    if (!openFaultTable(s))
        return false;
    FaultTable table(s.db);
    const int count = table.count();
    if (count < 0)
        return false;
    if (count == 0)
        return true;
    // This line's rows: a plant's database holds the other lines' too.
    return table.removeAll();
}

bool btApagarTabClick(Station &s, FaultLog &log)
{
    if (s.op.question(kClearTableQuestion, Buttons::YesNoCancel, DefaultButton::Abandon) != Answer::Yes)
        return false;
    if (!clearFaultTable(s)) {
        s.op.message(kE038);
        return false;
    }
    // With no stored id, the first row becomes current again.
    log.currentId.reset();
    return true;
}

} // namespace qm
