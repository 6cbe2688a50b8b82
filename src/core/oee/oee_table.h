#pragma once
// The production figures as one table of texts, the same for the command
// line (text, CSV, JSON), the desktop window and the board: every view shows
// these cells, so a figure reads alike wherever it is shown.

#include "core/common/csv.h"
#include "core/oee/oee.h"

#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace qm::oee {

// What a row of the table sums: each machine or the line, per shift, per day
// or over the whole range.
enum class Period { Shift, Day, Range };

struct Grouping {
    Period period = Period::Shift;
    bool perMachine = true;
};

struct Table {
    QStringList header;
    std::vector<QStringList> rows;
    std::vector<Figures> figures; // each row's sums, for charts
};

// Rows (of one line or several) grouped and in order: by line, machine (in
// the order given), day, shift start. A line's total row comes after its
// machines when `perMachine` is false only.
Table oeeTable(const std::vector<Row> &rows, const Grouping &g);

// The notes a row's figures carry: coarse pieces, quality not entered,
// machines without an ideal cycle, counter time without data.
QString figureNotes(const Figures &f);

// Stopped time by reason: "Motivo", "Paradas", "Tempo parado", "Parcela", "Acumulado".
Table paretoTable(const std::vector<ParetoRow> &rows);
// Each stop: "Linha", "Endereco", "Maquina", "Inicio", "Fim", "Duracao", "Turno", "Motivo", "Informado por", "Em".
Table stopsTable(const std::vector<Stop> &stops);

// The one CSV form of the program's listings.
QByteArray tableCsv(const Table &t, CsvBom bom);
QJsonArray tableJson(const Table &t);  // one object a row, the header's names as keys
QString tableText(const Table &t);     // columns aligned, for a terminal

// "ciclo ideal" as it is shown and typed: seconds with up to three decimals, a comma.
QString cycleText(double seconds);
std::optional<double> parseCycle(const QString &text);

} // namespace qm::oee
