/*
 * Edits one line's shift calendar: a table of shifts held as text cells and a list of days off,
 * each item carrying its QDate. load() and the import and save buttons post their database or file
 * work to the station thread through StationHost::run with this window as context. The step each
 * one returns runs on the GUI thread, and only while the window still exists. showCalendar turns a
 * calendar into rows and items, and shownCalendar parses them back, so a save checks the typed
 * rows before anything is posted. line_ records which line the shown calendar was read from, and a
 * save compares it with the station's current line before writing.
 */
#include "gui/shift_window.h"

#include "core/station.h"
#include "core/store/oee_rows.h"
#include "gui/date_field.h"
#include "gui/dialogs.h"
#include "gui/file_dialog.h"
#include "gui/station_host.h"
#include "gui/tab_widgets.h"

#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace qm::gui {

namespace {

// Column order of the shift table. ShiftColumns is the column count, used both to size the table
// and to fill every cell of a row from a list of that many texts.
enum ShiftColumn { ColName, ColStart, ColEnd, ColDays, ColBreaks, ShiftColumns };

// One format both shows a day off and parses the date field, so a typed date must match dd/MM/yyyy
// or fromString gives an invalid date.
const QString kDayOffFormat = QStringLiteral("dd/MM/yyyy");

// "12345" as the operator types it back: "1-5"; other sets digit by digit.
QString shiftDaysText(const QString &days)
{
    // A run needs three or more days, so "12" stays "1,2". Each character must be one code above
    // the one before it, so "135" fails at the 3 and gives "1,3,5". An empty set gives an empty
    // text.
    bool run = days.size() > 2;
    for (int i = 1; i < days.size(); ++i)
        run = run && days[i].unicode() == days[i - 1].unicode() + 1;
    if (run)
        return days.front() + QLatin1Char('-') + days.back();
    QStringList digits;
    for (QChar c : days)
        digits << QString(c);
    return digits.join(QLatin1Char(','));
}

// The line's tables, opened on the station thread; empty `error` when open.
OeeTables *calendarTables(Station &s, QString *error)
{
    // Opens the station's event database at the path built from the configured path and the
    // working directory. On failure it fills `error` and returns null. Otherwise it returns a new
    // OeeTables that the caller owns, and load and save hold it in a unique_ptr.
    if (!s.events.open(eventDatabasePath(s.config.databasePath, s.dir))) {
        *error = QStringLiteral("Nao foi possivel abrir o banco de dados: ") + s.events.lastError();
        return nullptr;
    }
    return new OeeTables(s.events.database());
}

} // namespace

// Qt::Window makes this a top-level window even when it has a parent.
ShiftCalendarWindow::ShiftCalendarWindow(StationHost &host, QWidget *parent) : QWidget(parent, Qt::Window), host_(host)
{
    setObjectName(QStringLiteral("frmTurnos"));
    setWindowTitle(kShiftTitle);

    shifts_ = named(new QTableWidget(0, ShiftColumns), "gdTurnos");
    shifts_->setHorizontalHeaderLabels({QStringLiteral("Turno"), QStringLiteral("Inicio"), QStringLiteral("Fim"),
                                        QStringLiteral("Dias (1=seg ... 7=dom)"), QStringLiteral("Pausas")});
    shifts_->verticalHeader()->setVisible(false);
    shifts_->setSelectionBehavior(QAbstractItemView::SelectRows);
    shifts_->setSelectionMode(QAbstractItemView::SingleSelection);
    shifts_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    shifts_->horizontalHeader()->setStretchLastSection(true);
    shifts_->setToolTip(QStringLiteral("Horas HH:mm; dias como 1-5 ou 1,3,5; pausas como 12:00-13:00,15:00-15:10"));
    auto *addShift = button("btNovoTurno", QStringLiteral("Novo turno"));
    auto *removeShift = button("btApagaTurno", QStringLiteral("Apagar turno"));

    daysOff_ = named(new QListWidget, "lbFolgas");
    daysOff_->setMaximumWidth(180);
    // The date field starts at today's date.
    dayOff_ = new DateField(QDate::currentDate());
    dayOff_->setObjectName(QStringLiteral("DtFolga"));
    auto *addDay = button("btNovaFolga", QStringLiteral("Incluir folga"));
    auto *removeDay = button("btApagaFolga", QStringLiteral("Retirar folga"));

    auto *import = button("btImportaTurnos", QStringLiteral("Importar CSV"),
                          QStringLiteral("Linhas turno;NOME;INICIO;FIM;DIAS;PAUSAS e folga;DD/MM/AAAA"));
    auto *save = button("btSalvaTurnos", QStringLiteral("Gravar"));
    status_ = label(QString(), "lbTurnos");

    auto *shiftButtons = new QHBoxLayout;
    shiftButtons->addWidget(addShift);
    shiftButtons->addWidget(removeShift);
    shiftButtons->addStretch(1);
    auto *shiftBox = new QVBoxLayout;
    shiftBox->addWidget(shifts_, 1);
    shiftBox->addLayout(shiftButtons);
    auto *dayBox = new QGridLayout;
    dayBox->addWidget(daysOff_, 0, 0, 1, 2);
    dayBox->addWidget(dayOff_, 1, 0, 1, 2);
    dayBox->addWidget(addDay, 2, 0);
    dayBox->addWidget(removeDay, 2, 1);
    auto *middle = new QHBoxLayout;
    middle->addWidget(group(QStringLiteral("Turnos"), shiftBox), 1);
    middle->addWidget(group(QStringLiteral("Folgas"), dayBox));
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(import);
    bottom->addStretch(1);
    bottom->addWidget(save);
    auto *l = new QVBoxLayout(this);
    l->addLayout(middle, 1);
    l->addLayout(bottom);
    l->addWidget(status_);
    resize(820, 420);

    connect(addShift, &QPushButton::clicked, this, &ShiftCalendarWindow::btNovoTurnoClick);
    connect(removeShift, &QPushButton::clicked, this, &ShiftCalendarWindow::btApagaTurnoClick);
    connect(addDay, &QPushButton::clicked, this, &ShiftCalendarWindow::btNovaFolgaClick);
    connect(removeDay, &QPushButton::clicked, this, &ShiftCalendarWindow::btApagaFolgaClick);
    connect(import, &QPushButton::clicked, this, &ShiftCalendarWindow::btImportaTurnosClick);
    connect(save, &QPushButton::clicked, this, &ShiftCalendarWindow::btSalvaTurnosClick);
    // Another line shown: its calendar, never this one saved under its name.
    connect(&host_, &StationHost::lineShown, this, [this] {
        // Only a visible window rereads here; a hidden one reads anew from showEvent when it is
        // shown again.
        if (isVisible())
            load();
    });
}

void ShiftCalendarWindow::showEvent(QShowEvent *event)
{
    // Every show rereads the calendar, so edits left unsaved when the window was hidden are
    // dropped.
    QWidget::showEvent(event);
    load();
}

void ShiftCalendarWindow::load()
{
    // The read runs on the station thread. The returned step captures only copies (c, error,
    // line), so the GUI side never reaches back into station data.
    host_.run(this, [this](Station &s) -> StationHost::GuiStep {
        QString error;
        std::unique_ptr<OeeTables> tables(calendarTables(s, &error));
        std::optional<oee::ShiftCalendar> c;
        if (tables) {
            c = tables->calendar();
            // Open tables with no calendar means the read failed. With no tables, `error` already
            // holds the open failure, so the step below only has to test `c`.
            if (!c)
                error = QStringLiteral("Nao foi possivel ler os turnos: ") + tables->lastError();
        }
        // The line is taken in the same station operation as the read, so line_ names exactly the
        // line whose rows were read.
        const QString line = s.line();
        return [this, c, error, line] {
            // On failure the shown rows and line_ stay as they were.
            if (!c) {
                host_.dialogs().message(error);
                return;
            }
            line_ = line;
            showCalendar(*c);
            status_->clear();
            emit loaded();
        };
    });
}

void ShiftCalendarWindow::showCalendar(const oee::ShiftCalendar &c)
{
    // Clearing the rows first makes this replace the table rather than append to it; both load and
    // import rely on that.
    shifts_->setRowCount(0);
    for (const oee::Shift &s : c.shifts) {
        const int r = shifts_->rowCount();
        shifts_->insertRow(r);
        // Cells hold the forms the operator types: clock texts, days through shiftDaysText and
        // breaks through breaksText. makeShift in shownCalendar parses these same forms back.
        const QStringList cells{s.name, oee::clockText(s.start), oee::clockText(s.end), shiftDaysText(s.days),
                                oee::breaksText(s.breaks)};
        for (int col = 0; col < ShiftColumns; ++col)
            shifts_->setItem(r, col, new QTableWidgetItem(cells[col]));
    }
    daysOff_->clear();
    for (const QDate &d : c.daysOff) {
        auto *item = new QListWidgetItem(d.toString(kDayOffFormat));
        // The date is kept in UserRole, so comparisons and shownCalendar use the QDate, not the
        // displayed text.
        item->setData(Qt::UserRole, d);
        daysOff_->addItem(item);
    }
}

std::optional<oee::ShiftCalendar> ShiftCalendarWindow::shownCalendar(QString *error) const
{
    oee::ShiftCalendar c;
    // Rows are parsed in table order, and the first bad row stops the whole read. Its 1-based
    // number goes into `error`; a bad third row gives "Turno da linha 3: ...".
    for (int r = 0; r < shifts_->rowCount(); ++r) {
        auto cell = [&](int col) {
            const QTableWidgetItem *i = shifts_->item(r, col);
            // A row without an item in that cell reads as empty text, and makeShift decides
            // whether a blank is acceptable.
            return i ? i->text().trimmed() : QString();
        };
        QString why;
        const auto s =
            oee::makeShift(cell(ColName), cell(ColStart), cell(ColEnd), cell(ColDays), cell(ColBreaks), &why);
        if (!s) {
            *error = QStringLiteral("Turno da linha %1: %2").arg(r + 1).arg(why);
            return std::nullopt;
        }
        c.shifts.push_back(*s);
    }
    // stable_sort by start time keeps shifts with equal starts in their table order.
    std::stable_sort(c.shifts.begin(), c.shifts.end(),
                     [](const oee::Shift &a, const oee::Shift &b) { return a.start < b.start; });
    for (int i = 0; i < daysOff_->count(); ++i)
        c.daysOff.insert(daysOff_->item(i)->data(Qt::UserRole).toDate());
    return c;
}

void ShiftCalendarWindow::btNovoTurnoClick()
{
    // Appends a row of defaults: the name is numbered from the row count (with two rows, "Turno
    // 3"), 06:00-14:00 on days 1-5, with no breaks.
    const int r = shifts_->rowCount();
    shifts_->insertRow(r);
    const QStringList cells{QStringLiteral("Turno %1").arg(r + 1), QStringLiteral("06:00"), QStringLiteral("14:00"),
                            QStringLiteral("1-5"), QString()};
    for (int col = 0; col < ShiftColumns; ++col)
        shifts_->setItem(r, col, new QTableWidgetItem(cells[col]));
    shifts_->setCurrentCell(r, ColName);
}

void ShiftCalendarWindow::btApagaTurnoClick()
{
    // currentRow is -1 when no row is selected.
    const int r = shifts_->currentRow();
    if (r < 0) {
        host_.dialogs().message(QStringLiteral("Selecione o turno a apagar."));
        return;
    }
    // A row may have no name item; the question then shows an empty name.
    const QString name = shifts_->item(r, ColName) ? shifts_->item(r, ColName)->text() : QString();
    // Any answer but Yes keeps the row.
    if (host_.dialogs().question(kRemoveShiftQuestion.arg(name), Buttons::YesNo, DefaultButton::Abandon) != Answer::Yes)
        return;
    // This removes the row from the table only; the database changes when Gravar is pressed.
    shifts_->removeRow(r);
    status_->setText(QStringLiteral("Turno apagado da lista: grave para valer"));
}

void ShiftCalendarWindow::btNovaFolgaClick()
{
    const QDate d = QDate::fromString(dayOff_->text().trimmed(), kDayOffFormat);
    if (!d.isValid()) {
        host_.dialogs().message(QStringLiteral("Data invalida: ") + dayOff_->text());
        return;
    }
    // A date that is already listed is ignored without a message.
    for (int i = 0; i < daysOff_->count(); ++i)
        if (daysOff_->item(i)->data(Qt::UserRole).toDate() == d)
            return;
    // Scans to the first later date, so an ascending list stays ascending. For example, 10/03
    // added between 05/03 and 20/03 goes in at index 1.
    int at = 0;
    while (at < daysOff_->count() && daysOff_->item(at)->data(Qt::UserRole).toDate() < d)
        ++at;
    auto *item = new QListWidgetItem(d.toString(kDayOffFormat));
    item->setData(Qt::UserRole, d);
    daysOff_->insertItem(at, item);
}

void ShiftCalendarWindow::btApagaFolgaClick()
{
    // Deleting the current item also takes it out of the list. With nothing selected this deletes
    // null, which does nothing.
    delete daysOff_->currentItem();
}

void ShiftCalendarWindow::btImportaTurnosClick()
{
    // A set importPath_ skips the file dialog. An empty path, as from a cancelled dialog, does
    // nothing.
    const QString path = importPath_.isEmpty()
                             ? askOpenFileName(this, QStringLiteral("Importar turnos"), QStringLiteral("CSV (*.csv)"))
                             : importPath_;
    if (path.isEmpty())
        return;
    // The file may sit on a slow share: read on the station thread.
    host_.run(this, [this, path](Station &) -> StationHost::GuiStep {
        QString error;
        std::optional<oee::ShiftCalendar> c;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            error = QStringLiteral("Nao foi possivel ler %1: %2").arg(path, f.errorString());
        else
            c = oee::parseCalendarCsv(QString::fromUtf8(f.readAll()), &error);
        return [this, c, error, path] {
            if (!c) {
                host_.dialogs().message(error);
                return;
            }
            // An import only replaces the shown rows. line_ is untouched and nothing is written
            // until Gravar.
            showCalendar(*c);
            status_->setText(QStringLiteral("Importado de %1: grave para valer").arg(path));
        };
    });
}

// Checks run in order: each row must parse in shownCalendar, then calendarProblem checks the
// calendar as a whole. Only a calendar that passes both is posted.
void ShiftCalendarWindow::btSalvaTurnosClick()
{
    QString error;
    const auto c = shownCalendar(&error);
    if (!c) {
        host_.dialogs().message(error);
        return;
    }
    if (const QString why = oee::calendarProblem(*c); !why.isEmpty()) {
        host_.dialogs().message(why);
        return;
    }
    // line_ is copied now, so the station-thread step compares against the line shown when save
    // was pressed.
    const QString line = line_;
    host_.run(this, [this, c = *c, line](Station &s) -> StationHost::GuiStep {
        QString error;
        std::unique_ptr<OeeTables> tables(calendarTables(s, &error));
        // The line is compared only when the tables opened. A mismatch writes nothing, and the
        // step then reloads the line that is now current.
        const bool otherLine = tables && s.line() != line;
        if (otherLine)
            error = kShiftsOtherLine;
        else if (tables && !tables->saveCalendar(c))
            error = QStringLiteral("Nao foi possivel gravar os turnos: ") + tables->lastError();
        // An empty `error` is the only success path; only then does the status show the saved text
        // and saved() fire.
        return [this, error, otherLine] {
            if (!error.isEmpty()) {
                host_.dialogs().message(error);
                if (otherLine)
                    load();
                return;
            }
            status_->setText(kShiftsSaved);
            emit saved();
        };
    });
}

} // namespace qm::gui
