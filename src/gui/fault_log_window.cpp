/*
 * Builds the fault log window: a grid over FaultTableModel beside buttons to note, search, delete
 * and clear faults, and a legend of the servo states. Each button hands the core operation of the
 * same name to runOnLog, which runs it through StationHost::run with the shared FaultLog, then
 * reloads the model, selects the row and column the log leaves current and emits operationDone.
 * openTable opens the table lazily, when the window is shown or before an operation. showLine
 * follows the station's line and tables path, and closing only hides the window and swaps the main
 * window button's caption.
 */
#include "gui/fault_log_window.h"
#include "gui/tab_widgets.h"

#include "core/station.h"
#include "gui/fault_table_model.h"
#include "gui/station_host.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace qm::gui {

namespace {

const QString kLegend = QStringLiteral(" ok                 -> Horimetro e Contador funcionando\n"
                                       " Horimetro   -> Falha no sinal apos tempo do wdt\n"
                                       "Contador      -> Falha no sinal apos tempo do wdt\n"
                                       "Horim/Cont -> Falha nos dois sinais apos tempo do wdt\n"
                                       "Off/ErroRx    -> Desligado ou erro de transmissao. \n"
                                       "             Ajuste do tempo do WDT na aba Admin.");

} // namespace

FaultLogWindow::FaultLogWindow(StationHost &host, QWidget *mainWindow)
    : HiddenWindow(QStringLiteral("TfrmFalhas"), QStringLiteral("frmFalhas"), QStringLiteral("Relatorio de Falhas"),
                   {770, 330}),
      host_(host), main_(mainWindow), model_(new FaultTableModel(this)), grid_(new QTableView)
{
    // The grid is tied to the model before its selection is set up, so the model's lazy fetchMore
    // drives the reading as the grid scrolls.
    grid_->setObjectName(QStringLiteral("dbgFalhas"));
    grid_->setModel(model_);
    // Whole rows, one at a time, so currentIndex().row() names the single record an operation acts
    // on; cells are not edited in place, and every change goes through the operations.
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->verticalHeader()->setDefaultSectionSize(20);
    grid_->horizontalHeader()->setStretchLastSection(true);
    keepColumnsVisible(grid_);

    auto *note = button("btAnotarFalha", QStringLiteral("Anotar Motivo Falha"),
                        QStringLiteral("Escrever o motivo da falha:\nClique no registro (linha) para selecionar.\n"
                                       "Clique no botao Motivo da Falha. Entre com a falha. "));
    auto *search = button("btBuscaMan", QStringLiteral("Busca Falha"),
                          QStringLiteral("Faz a busca por falhas anotadas na tabela."));
    auto *remove = button("btDeletarReg", QStringLiteral("Deletar Registro"),
                          QStringLiteral("Apaga o registro (linha) selecionada."));
    auto *clear =
        button("btApagarTab", QStringLiteral("Apagar Tabela"), QStringLiteral("Apaga todos os dados da tabela."));
    auto *close = button("Button1", QStringLiteral("Fechar"));
    auto *legend = new QLabel(kLegend);
    legend->setObjectName(QStringLiteral("Label1"));
    auto *legendBox = new QVBoxLayout;
    legendBox->addWidget(legend);
    auto *legendGroup = new QGroupBox(QStringLiteral("Estado do Servo"));
    legendGroup->setLayout(legendBox);

    auto *side = new QVBoxLayout;
    // The four operation buttons stack in this order above the legend; the stretch pushes "Fechar"
    // to the bottom.
    for (QPushButton *b : {note, search, remove, clear})
        side->addWidget(b);
    side->addWidget(legendGroup);
    side->addStretch(1);
    side->addWidget(close);
    auto *top = new QHBoxLayout(this);
    top->addWidget(grid_, 1);
    top->addLayout(side);

    connect(note, &QPushButton::clicked, this, &FaultLogWindow::btAnotarFalhaClick);
    connect(search, &QPushButton::clicked, this, &FaultLogWindow::btBuscaManClick);
    connect(remove, &QPushButton::clicked, this, &FaultLogWindow::btDeletarRegClick);
    connect(clear, &QPushButton::clicked, this, &FaultLogWindow::btApagarTabClick);
    connect(close, &QPushButton::clicked, this, &FaultLogWindow::Button1Click);
    // A poll adds rows: the grid shown follows.
    connect(&host_, &StationHost::finished, this, [this] {
        // Only a visible window reloads after a poll, so a hidden one does not read the table on
        // every poll.
        if (isVisible())
            refresh();
    });
    connect(&host_, &StationHost::lineShown, this, &FaultLogWindow::showLine);
    // Until the station reports its line, the model would open the working directory's database.
    tablesPath_ = host_.station().dir.databasePath();
    // A plant's faults live on its server, under each line's name.
    host_.run(this, [this](Station &s) -> StationHost::GuiStep {
        const QString line = s.line();
        const QString path = tablesDatabasePath(s.config.databasePath, s.dir);
        return [this, line, path] { showLine(line, path); };
    });
}

void FaultLogWindow::openTable()
{
    // The line is set before opening, so the first page that open() reads through reload() already
    // belongs to line_.
    model_->setLine(line_);
    if (!model_->isOpen())
        model_->open(tablesPath_);
}

void FaultLogWindow::showLine(const QString &line, const QString &tablesPath)
{
    // Same line and path: nothing changes, so the shown rows and the log's search state are kept.
    if (line == line_ && tablesPath == tablesPath_)
        return;
    line_ = line;
    tablesPath_ = tablesPath;
    // The search of the earlier line's faults does not go on in this one.
    host_.run([log = log_](Station &) { *log = FaultLog(); });
    // A closed model only takes the new members; openTable later opens tablesPath_ with line_.
    if (!model_->isOpen())
        return;
    // The file is opened again only when it differs; the reload after setLine reads the new line's
    // rows from the first page.
    if (model_->path() != tablesPath_)
        model_->open(tablesPath_);
    model_->setLine(line_);
    model_->reload();
}

void FaultLogWindow::refresh()
{
    // The key and column are taken before reload(), which empties the rows, after which idAt would
    // give -1; with no selection the index's row and column are -1, so the key is -1 and the
    // column becomes 0.
    const qint64 selected = model_->idAt(grid_->currentIndex().row());
    const int column = std::max(0, grid_->currentIndex().column());
    if (!model_->isOpen())
        return;
    model_->reload();
    // A selected key is found again even if rows were added before it; with none, showCurrent
    // selects the first row.
    showCurrent(selected >= 0 ? std::optional<qint64>(selected) : std::nullopt, column);
}

void FaultLogWindow::showCurrent(std::optional<qint64> id, int column)
{
    // A key is looked up through rowOf, which reads pages until it reaches it; with no key the
    // first row is taken, and with an empty table the row is -1.
    const int row = id ? model_->rowOf(*id) : (model_->rowCount() > 0 ? 0 : -1);
    // A key no longer in the table, or an empty table, leaves the grid's selection as reload left
    // it.
    if (row < 0)
        return;
    const QModelIndex at = model_->index(row, column);
    grid_->setCurrentIndex(at);
    grid_->scrollTo(at);
}

void FaultLogWindow::runOnLog(std::function<bool(Station &, FaultLog &)> op)
{
    openTable();
    // The selection is read here, before the work is posted, while the grid still shows it.
    const qint64 selected = model_->idAt(grid_->currentIndex().row());
    const std::optional<qint64> current = selected >= 0 ? std::optional<qint64>(selected) : std::nullopt;
    host_.run(this, [this, log = log_, current, op = std::move(op)](Station &s) -> StationHost::GuiStep {
        // Only a selection overrides the log's current key; with none, the log keeps the key an
        // earlier search left.
        if (current)
            log->currentId = current;
        op(s, *log);
        const std::optional<qint64> id = log->currentId;
        const int column = log->currentColumn;
        // The operation may have changed the table, so the grid reads it again from the first page
        // before selecting the log's current row.
        return [this, id, column] {
            model_->reload();
            showCurrent(id, column);
            emit operationDone();
        };
    });
}

void FaultLogWindow::btAnotarFalhaClick()
{
    // Each button passes the core function of the same name; runOnLog supplies the selection and
    // shows the outcome.
    runOnLog(qm::btAnotarFalhaClick);
}
void FaultLogWindow::btBuscaManClick()
{
    runOnLog(qm::btBuscaManClick);
}
void FaultLogWindow::btDeletarRegClick()
{
    runOnLog(qm::btDeletarRegClick);
}
void FaultLogWindow::btApagarTabClick()
{
    runOnLog(qm::btApagarTabClick);
}
void FaultLogWindow::Button1Click()
{
    close();
}

void FaultLogWindow::setMainCaption(const QString &caption)
{
    // Without a main window, or without its button `btAbrirFrmFalha`, the caption is left alone.
    if (auto *b = main_ ? main_->findChild<QAbstractButton *>(QStringLiteral("btAbrirFrmFalha")) : nullptr)
        b->setText(caption);
}

void FaultLogWindow::showEvent(QShowEvent *event)
{
    // The table is opened before the window appears, and the main button then offers to close the
    // window.
    openTable();
    setMainCaption(kCloseFaults);
    HiddenWindow::showEvent(event);
}

void FaultLogWindow::closeEvent(QCloseEvent *event)
{
    // Closing hides the window; the table stays open and the search keeps its place.
    setMainCaption(kOpenFaults);
    // Hiding instead of closing keeps the model's connection and the shared log, so the search
    // goes on from its place when the window is shown again.
    hide();
    event->ignore();
}

} // namespace qm::gui
