/*
 * Copies one line's rows from a working directory's SQLite file or files into a target database
 * inside a single transaction. copyLineDatabase opens the tables file, the events file when its
 * path differs, and the target, then reads the line's marks from tbCopia. It hands each entry of
 * kCopiedTables to a Copier, which reads the source rows and writes them as batched multi-row
 * INSERTs ending in the table's conflict clause. After each table, its highest key is stored back
 * in tbCopia, and the events file's unit addresses are collected before the commit. Any failure
 * rolls back the whole transaction and clears the counts.
 */
#include "core/store/db_copy.h"

#include "core/store/database.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <memory>

namespace qm {

namespace {

// Rows per INSERT: one round trip to a server carries many rows.
constexpr int kBatchRows = 250;

// One source table and how its rows land in the target. Each written row gets the target line in
// Linha ahead of the listed columns. conflict is appended verbatim after the VALUES list, so its
// ON CONFLICT target has to match a unique index of the target table.
struct TableCopy {
    const char *table;
    const char *columns; // without Linha; the key column first where rows are taken by it
    const char *conflict; // what a row already there does (empty: none can be)
    // Only appendOnly tables are read from their stored mark on later runs; every other table is
    // copied on a line's first copy and skipped on each run after it.
    bool appendOnly;      // a log: rows after the last copied key come again; else the first copy only
    // Selects the events database rather than the tables database as this table's source.
    bool events;          // in the events file
};

// Logs (events, faults) come as they grow; the rest describes the line as it
// was when it moved, and the plant's database is its place from then on.
const TableCopy kCopiedTables[] = {
    {"Geral", "Endereco, NomeServo, ParcReset",
     "ON CONFLICT (Linha, Endereco) DO UPDATE SET NomeServo = excluded.NomeServo, ParcReset = excluded.ParcReset",
     false, false},
    {"Manutencao", "Endereco, NomeServo, TotOn, TotOff, TotLin, PrevOn, PrevOff, PrevLin",
     "ON CONFLICT (Linha, Endereco) DO UPDATE SET NomeServo = excluded.NomeServo, TotOn = excluded.TotOn, "
     "TotOff = excluded.TotOff, TotLin = excluded.TotLin, PrevOn = excluded.PrevOn, PrevOff = excluded.PrevOff, "
     "PrevLin = excluded.PrevLin",
     false, false},
    {"ManTempo", "id, Endereco, Manutencao, Periodo, TempoIni, TempoRes", "", false, false},
    {"ManSinal", "ID, Endereco, NomeServo, Manutencao, Periodo, TempoRes", "", false, false},
    {"tbFalhas", "id, Endereco, NomeServo, Data_Tx, Hora_Tx, Estado_Servo, Motivo_Falha", "", true, false},
    {"tbHorimetro", "id, Endereco, NomeServo, Contador, DATATX, HORATX, DataLin, Hon, Hoff, HLinOn, HLinOff, ContHor",
     "", true, true},
    // The record of stored logger bytes goes with the rows it vouches for.
    {"tbColeta", "Endereco, Gravados", "ON CONFLICT (Linha, Endereco) DO UPDATE SET Gravados = excluded.Gravados",
     false, true},
    // The units' clock offsets: what is known of each unit ends at its own time.
    {"tbRelogio", "Endereco, Defasagem", "ON CONFLICT (Linha, Endereco) DO UPDATE SET Defasagem = excluded.Defasagem",
     false, true},
    // What each unit was doing at the line's last live reading.
    {"tbAoVivo", "Endereco, NomeServo, Estado, Desde, Leitura, LeituraUtc, Pecas, Trabalhado, Parado, Energizado",
     "ON CONFLICT (Linha, Endereco) DO UPDATE SET NomeServo = excluded.NomeServo, Estado = excluded.Estado, "
     "Desde = excluded.Desde, Leitura = excluded.Leitura, LeituraUtc = excluded.LeituraUtc, Pecas = excluded.Pecas, "
     "Trabalhado = excluded.Trabalhado, Parado = excluded.Parado, Energizado = excluded.Energizado",
     false, true},
    // The production figures' own: the line's calendar, cycle times, rejects,
    // stop reasons and the counter's series.
    {"tbTurnos", "Turno, Inicio, Fim, Dias, Pausas",
     "ON CONFLICT (Linha, Turno) DO UPDATE SET Inicio = excluded.Inicio, Fim = excluded.Fim, Dias = excluded.Dias, "
     "Pausas = excluded.Pausas",
     false, true},
    {"tbFolgas", "Data", "ON CONFLICT (Linha, Data) DO NOTHING", false, true},
    {"tbCicloIdeal", "Endereco, Segundos", "ON CONFLICT (Linha, Endereco) DO UPDATE SET Segundos = excluded.Segundos",
     false, true},
    {"tbRefugos", "Endereco, Data, Turno, Refugos, Usuario, Quando",
     "ON CONFLICT (Linha, Endereco, Data, Turno) DO UPDATE SET Refugos = excluded.Refugos, Usuario = excluded.Usuario, "
     "Quando = excluded.Quando",
     false, true},
    {"tbParadas", "Endereco, Inicio, Fim, Motivo, Usuario, Quando",
     "ON CONFLICT (Linha, Endereco, Inicio) DO UPDATE SET Fim = excluded.Fim, Motivo = excluded.Motivo, "
     "Usuario = excluded.Usuario, Quando = excluded.Quando",
     false, true},
    {"tbPecas", "Endereco, Inicio, Fim, ContIni, Leituras",
     "ON CONFLICT (Linha, Endereco, Inicio) DO UPDATE SET Fim = excluded.Fim, ContIni = excluded.ContIni, "
     "Leituras = excluded.Leituras",
     false, true},
};

// Writes rows into the target under one line name. It keeps references to the line text and the
// progress callback, so it must not outlive the caller's objects; copyLineDatabase builds it on
// its own stack.
class Copier {
public:
    Copier(Database &target, const QString &line, QString *error,
           const std::function<void(const QString &, qint64)> &progress)
        : target_(target), line_(line), error_(error), progress_(progress)
    {
    }

    // Copies `t` from `source`; rows with a key above `after` when it is given.
    bool copy(Database &source, const TableCopy &t, std::optional<qint64> after, qint64 *lastKey, qint64 *written)
    {
        // The column list is split on exactly ", ", so every entry of kCopiedTables has to use
        // that separator.
        const QStringList columns = QString::fromLatin1(t.columns).split(QStringLiteral(", "));
        // A table whose first column is id in any case (so ManSinal's ID counts) is keyed: it is
        // read in key order above a mark, and its key column is never written to the target.
        const bool keyed = columns.first().compare(QLatin1String("id"), Qt::CaseInsensitive) == 0;
        // The target numbers its own rows: a plant's ids are shared by every line.
        const QStringList written_ = keyed ? columns.mid(1) : columns;
        QSqlQuery in(source.connection());
        in.setForwardOnly(true);
        QString select = QStringLiteral("SELECT %1 FROM %2").arg(columns.join(QStringLiteral(", ")),
                                                                  QLatin1String(t.table));
        // For tbFalhas with a mark of 120, the query ends in WHERE id > ? ORDER BY id with 120
        // bound, so only later rows come. A keyed table copied without a mark binds 0 and takes
        // every row with a positive key. Unkeyed tables take every source row whatever its Linha.
        if (keyed)
            select += QStringLiteral(" WHERE %1 > ? ORDER BY %1").arg(columns.first());
        if (!in.prepare(select)) {
            return fail(QStringLiteral("Falha ao ler %1: %2").arg(QLatin1String(t.table), in.lastError().text()));
        }
        if (keyed)
            in.addBindValue(after.value_or(0));
        if (!in.exec())
            return fail(QStringLiteral("Falha ao ler %1: %2").arg(QLatin1String(t.table), in.lastError().text()));

        QVariantList values;
        int rows = 0;
        // Sends the batched rows as one multi-row INSERT. Each tuple has one mark for Linha plus
        // one per written column: tbColeta's two columns give (?, ?, ?), and a full batch of 250
        // rows binds 750 values in the order the loop below appended them. An empty batch does
        // nothing and succeeds, so the final call is harmless when the row count is a multiple of
        // kBatchRows.
        auto flush = [&]() {
            if (rows == 0)
                return true;
            QStringList tuples;
            const QString marks =
                QStringLiteral("(?") + QStringLiteral(", ?").repeated(written_.size()) + QLatin1Char(')');
            for (int i = 0; i < rows; ++i)
                tuples << marks;
            QSqlQuery out(target_.connection());
            const QString sql = QStringLiteral("INSERT INTO %1 (Linha, %2) VALUES %3 %4")
                                    .arg(QLatin1String(t.table), written_.join(QStringLiteral(", ")),
                                         tuples.join(QStringLiteral(", ")), QLatin1String(t.conflict));
            if (!out.prepare(sql))
                return fail(QStringLiteral("Falha ao gravar %1: %2").arg(QLatin1String(t.table), out.lastError().text()));
            for (const QVariant &v : values)
                out.addBindValue(v);
            // written counts rows sent rather than rows changed: a row that DO NOTHING absorbs
            // still counts.
            if (!out.exec())
                return fail(QStringLiteral("Falha ao gravar %1: %2").arg(QLatin1String(t.table), out.lastError().text()));
            *written += rows;
            if (progress_)
                progress_(QString::fromLatin1(t.table), *written);
            values.clear();
            rows = 0;
            return true;
        };
        while (in.next()) {
            // Whatever line the file called its rows: the file is this line's.
            values << line_;
            for (int i = keyed ? 1 : 0; i < columns.size(); ++i)
                values << in.value(i);
            // The mark starts from the caller's stored value and only rises to the highest key
            // seen, so a run that finds no new rows keeps the old mark.
            if (keyed)
                *lastKey = std::max(*lastKey, in.value(0).toLongLong());
            // A failed flush ends the copy at once; the rows already sent exist only inside the
            // caller's open transaction, which it then rolls back.
            if (++rows == kBatchRows && !flush())
                return false;
        }
        // next() returning false may also mean a read error, which is told apart here before the
        // last partial batch is sent.
        if (in.lastError().isValid())
            return fail(QStringLiteral("Falha ao ler %1: %2").arg(QLatin1String(t.table), in.lastError().text()));
        return flush();
    }

    // Records the message for the caller and returns false, so each failure path can return its
    // result directly.
    bool fail(const QString &text)
    {
        *error_ = text;
        return false;
    }

private:
    Database &target_;
    const QString &line_;
    QString *error_;
    const std::function<void(const QString &, qint64)> &progress_;
};

} // namespace

// The counts are cleared first so a failure returns them empty. Returns true only after the
// commit; on any failure, error holds the reason and the target keeps none of the run's rows.
bool copyLineDatabase(const CopySource &source, const QString &target, const QString &line, CopyCounts *counts,
                      QString *error, const std::function<void(const QString &, qint64)> &progress)
{
    *counts = {};
    // The source has to be SQLite files: a server path on either side is refused before anything
    // is opened.
    if (Database::isServerPath(source.tablesPath) || Database::isServerPath(source.eventsPath)) {
        *error = QStringLiteral("a origem da copia e o banco SQLite deste diretorio de trabalho; o caminho do banco ja "
                                "e um servidor");
        return false;
    }
    Database tables, to;
    std::unique_ptr<Database> eventsOwn;
    if (!tables.open(source.tablesPath)) {
        *error = QStringLiteral("Falha ao abrir %1: %2").arg(source.tablesPath, tables.lastError());
        return false;
    }
    // Events come from the tables file unless a different path is given; eventsOwn keeps that
    // second connection open until the function returns.
    Database *events = &tables;
    if (source.eventsPath != source.tablesPath) {
        eventsOwn = std::make_unique<Database>();
        if (!eventsOwn->open(source.eventsPath)) {
            *error = QStringLiteral("Falha ao abrir %1: %2").arg(source.eventsPath, eventsOwn->lastError());
            return false;
        }
        events = eventsOwn.get();
    }
    if (!to.open(target)) {
        *error = QStringLiteral("Falha ao abrir %1: %2").arg(Database::displayPath(target), to.lastError());
        return false;
    }
    // Everything that follows, the marks included, is written in this one transaction.
    if (!to.connection().transaction()) {
        *error = to.connection().lastError().text();
        return false;
    }
    // Rolls back, empties the counts and yields false; every caller sets error before calling it.
    auto rollback = [&] {
        to.connection().rollback();
        *counts = {};
        return false;
    };
    QSqlQuery q(to.connection());
    // Two copies of one line at once would both start from the same marks.
    if (to.dialect() == Dialect::PostgreSQL && !q.exec(QStringLiteral("SELECT pg_advisory_xact_lock(7306)"))) {
        *error = q.lastError().text();
        return rollback();
    }
    // The last copied key per table name for this line; a table without an entry starts from 0.
    QMap<QString, qint64> marks;
    q.prepare(QStringLiteral("SELECT Tabela, UltimoId FROM tbCopia WHERE Linha = ?"));
    q.addBindValue(line);
    if (!q.exec()) {
        *error = q.lastError().text();
        return rollback();
    }
    while (q.next())
        marks.insert(q.value(0).toString(), q.value(1).toLongLong());
    // A line with no marks has never been copied. Each processed table writes a mark even when it
    // copies zero rows, so after one successful run this is false for that line.
    counts->firstCopy = marks.isEmpty();

    Copier copier(to, line, error, progress);
    for (const TableCopy &t : kCopiedTables) {
        // Tables that are not logs describe the line at the move and are taken only once.
        if (!t.appendOnly && !counts->firstCopy)
            continue;
        const QString name = QString::fromLatin1(t.table);
        qint64 last = marks.value(name, 0), written = 0;
        // Log tables are read above their mark. Other keyed tables get no mark and are read whole,
        // though their highest key is still stored.
        if (!copier.copy(t.events ? *events : tables, t, t.appendOnly ? std::optional<qint64>(last) : std::nullopt,
                         &last, &written))
            return rollback();
        counts->rows.insert(name, written);
        // The upsert keeps one mark per line and table. It is written in the same transaction as
        // the rows, so a rollback drops both together.
        q.prepare(QStringLiteral("INSERT INTO tbCopia (Linha, Tabela, UltimoId) VALUES (?, ?, ?) "
                                 "ON CONFLICT (Linha, Tabela) DO UPDATE SET UltimoId = excluded.UltimoId"));
        q.addBindValue(line);
        q.addBindValue(name);
        q.addBindValue(last);
        if (!q.exec()) {
            *error = q.lastError().text();
            return rollback();
        }
    }
    // Addresses are read from the whole events file, not only from this run's rows, so a repeated
    // copy lists the same units again.
    QSqlQuery units(events->connection());
    units.setForwardOnly(true);
    if (!units.exec(QStringLiteral("SELECT DISTINCT Endereco FROM tbHorimetro"))) {
        *error = QStringLiteral("Falha ao ler tbHorimetro: %1").arg(units.lastError().text());
        return rollback();
    }
    while (units.next()) {
        bool number = false;
        const int address = units.value(0).toInt(&number);
        // Only values that parse as integers from 1 to 247 are kept; anything else in Endereco is
        // skipped.
        if (number && address >= 1 && address <= 247)
            counts->units.push_back(address);
    }
    if (units.lastError().isValid()) {
        *error = QStringLiteral("Falha ao ler tbHorimetro: %1").arg(units.lastError().text());
        return rollback();
    }
    std::sort(counts->units.begin(), counts->units.end());
    // A failed commit still goes through rollback, which also empties the counts.
    if (!to.connection().commit()) {
        *error = to.connection().lastError().text();
        return rollback();
    }
    return true;
}

} // namespace qm
