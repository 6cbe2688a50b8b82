#include "gui/main_window.h"

#include "core/collect/collection.h"
#include "core/device/clock_ops.h"
#include "core/device/counter_ops.h"
#include "core/device/logger_ops.h"
#include "core/link/port_select.h"
#include "core/settings/machine_edit.h"
#include "core/settings/startup.h"
#include "core/station.h"
#include "gui/about.h"
#include "gui/dialogs.h"
#include "gui/falhas_tab.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace qm::gui {

void PortComboBox::showPopup()
{
    emit popupAboutToShow();
    QComboBox::showPopup();
}

namespace {

template <typename W> W *named(W *w, const char *name)
{
    if (name)
        w->setObjectName(QString::fromLatin1(name));
    return w;
}

QPushButton *button(const char *name, const QString &caption, const QString &hint = {})
{
    auto *b = named(new QPushButton(caption), name);
    if (!hint.isEmpty())
        b->setToolTip(hint);
    return b;
}

QLineEdit *field(const char *name, const QString &text = {})
{
    auto *e = named(new QLineEdit(text), name);
    e->setMaximumWidth(110);
    return e;
}

QLabel *label(const QString &text, const char *name = nullptr) { return named(new QLabel(text), name); }

QGroupBox *group(const QString &title, QLayout *layout)
{
    auto *g = new QGroupBox(title);
    g->setLayout(layout);
    return g;
}

// A control whose feature comes later: shown as designed, not yet usable.
template <typename W> W *later(W *w)
{
    w->setEnabled(false);
    return w;
}

} // namespace

MainWindow::MainWindow(StationHost &host, const Port &port, QWidget *parent)
    : QWidget(parent), host_(host), port_(port)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(kMainTitle);
    host_.dialogs().setParentWindow(this);

    tabs_ = named(new QTabWidget, "PageControl1");
    const char *pages[] = {"Configurar", "Admin", "Coletar", "Parcial", "ResultData", "Manut", "Falhas"};
    for (const char *p : pages) {
        auto *page = named(new QWidget, p);
        tabs_->addTab(page, QString::fromLatin1(p));
    }
    buildConfigurar(tabs_->widget(0));
    buildAdmin(tabs_->widget(1));
    buildColetar(tabs_->widget(2));
    buildParcial(tabs_->widget(3));
    buildResultData(tabs_->widget(4));
    buildManut(tabs_->widget(5));
    buildFalhas(tabs_->widget(6));
    tabs_->setCurrentIndex(3); // the window opens on "Parcial"

    // The machine list on the right.
    auto *about = button("btAbout", QStringLiteral("Sobre"));
    list_ = named(new QListWidget, "ListBox1");
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setMinimumWidth(170);
    list_->setMaximumWidth(220);
    auto *quit = button("Button20", QStringLiteral("Sair"));
    auto *right = new QVBoxLayout;
    right->addWidget(about);
    right->addWidget(list_, 1);
    right->addWidget(label(QStringLiteral("Selecionar Maquinas")), 0, Qt::AlignHCenter);
    right->addWidget(quit);

    // The three status lines below the tabs (and the unused fourth field).
    auto *status = new QGridLayout;
    for (int i = 1; i <= 3; ++i) {
        auto *l = new QLabel(host_.station().view.text(QStringLiteral("Label%1").arg(i)));
        l->setObjectName(QStringLiteral("Label%1").arg(i));
        auto *e = new QLineEdit;
        e->setObjectName(QStringLiteral("Edit%1").arg(i));
        status->addWidget(l, i - 1, 0);
        status->addWidget(e, i - 1, 1);
    }
    auto *edit4 = named(new QLineEdit, "Edit4");
    edit4->setVisible(false);
    status->addWidget(edit4, 3, 1);

    auto *left = new QVBoxLayout;
    left->addWidget(tabs_, 1);
    left->addLayout(status);
    auto *top = new QHBoxLayout(this);
    top->addLayout(left, 1);
    top->addLayout(right);
    resize(760, 480);

    connect(about, &QPushButton::clicked, this, &MainWindow::btAboutClick);
    connect(quit, &QPushButton::clicked, this, &MainWindow::Button20Click);
    // Every click in the list rebuilds the selection, also one that leaves it
    // as it was; a click that changes it rebuilds it once.
    connect(list_, &QListWidget::itemSelectionChanged, this, &MainWindow::ListBox1Click);
    list_->viewport()->installEventFilter(this);
    connect(list_, &QListWidget::clicked, this, [this] {
        if (!listClickServed_)
            ListBox1Click();
    });

    ViewState &view = host_.station().view;
    connect(&view, &ViewState::textChanged, this, &MainWindow::mirrorText, Qt::QueuedConnection);
    connect(&view, &ViewState::colorChanged, this, &MainWindow::mirrorColor, Qt::QueuedConnection);
    connect(&view, &ViewState::checkedChanged, this, &MainWindow::mirrorChecked, Qt::QueuedConnection);
    connect(&view, &ViewState::valueChanged, this, &MainWindow::mirrorValue, Qt::QueuedConnection);
    connect(&host_, &StationHost::finished, this, &MainWindow::applySnapshot);
    connect(&host_, &StationHost::busyChanged, this, &MainWindow::setBusy);
}

void MainWindow::buildConfigurar(QWidget *page)
{
    auto *b1 = button("Button1", QStringLiteral("Atualiza Data e Hora"));
    auto *b10 = button("Button10", QStringLiteral("ler Relogio"));
    auto *b12 = later(button("Button12", QStringLiteral("Mudar Endereco")));
    auto *b13 = later(button("Button13", QStringLiteral("Caminho BD")));
    auto *b14 = button("Button14", QStringLiteral("Selecionar Porta"));
    ports_ = named(new PortComboBox, "ComComboBox1");
    ports_->setEnabled(false); // until start-up reaches its port step
    ports_->setMinimumWidth(120);
    auto *baud = later(named(new QComboBox, "ComComboBaud"));
    baud->addItems(baudList());
    baud->setCurrentIndex(kBaudEntry9600);

    auto *parity = new QVBoxLayout;
    // In the order the group shows them: 8N2, 8N1, 8E1, 8O1.
    const QString hints[] = {QStringLiteral("(8N2) Oito bits, Sem paridade, Dois Stop Bits."), QString(),
                             QStringLiteral("Recomendado nao usar paridade"),
                             QStringLiteral("Recomendado: nao use paridade")};
    for (int bits : {0, 1, 2, 3}) {
        const LineFormat &f = lineFormats()[bits];
        auto *r = later(named(new QRadioButton(QString::fromLatin1(f.caption)), f.radioButton));
        r->setToolTip(hints[bits]);
        r->setChecked(bits == 0); // the port's design format, 8N2
        parity->addWidget(r);
    }
    auto *dst = later(named(new QCheckBox(QStringLiteral("Horario Verao")), "CheckBox1"));

    auto *g = new QGridLayout(page);
    g->addWidget(b1, 0, 0);
    g->addWidget(b10, 1, 0);
    g->addWidget(b12, 2, 0);
    g->addWidget(b13, 3, 0);
    g->addWidget(b14, 0, 1);
    g->addWidget(ports_, 1, 1);
    g->addWidget(label(QStringLiteral("BaudRate")), 2, 1);
    g->addWidget(baud, 3, 1);
    g->addWidget(label(QStringLiteral("recomendado 9600")), 4, 1);
    auto *pg = group(QStringLiteral("Paridade"), parity);
    g->addWidget(pg, 0, 2, 4, 1);
    g->addWidget(dst, 4, 2);
    g->setRowStretch(5, 1);

    deviceControls_ << b1 << b10 << b14;
    connect(b1, &QPushButton::clicked, this, &MainWindow::Button1Click);
    connect(b10, &QPushButton::clicked, this, &MainWindow::Button10Click);
    connect(b14, &QPushButton::clicked, this, &MainWindow::Button14Click);
    connect(ports_, &QComboBox::activated, this, &MainWindow::ComComboBox1Change);
    connect(ports_, &PortComboBox::popupAboutToShow, this, &MainWindow::refreshPortList);
}

void MainWindow::buildAdmin(QWidget *page)
{
    auto *g = new QGridLayout(page);
    auto *b17 = button("Button17", QStringLiteral("Abrir Coleta Turnos"),
                       QStringLiteral("Programar horarios de coleta automatica\npor turno ou periodo."));
    g->addWidget(b17, 0, 0);
    connect(b17, &QPushButton::clicked, this, &MainWindow::Button17Click);

    auto *wdt = new QGridLayout;
    wdt->addWidget(later(field("teWdtHorim", QStringLiteral("0"))), 0, 0);
    wdt->addWidget(later(field("teWdtCount", QStringLiteral("0"))), 0, 1);
    wdt->addWidget(label(QStringLiteral("horimetro")), 1, 0);
    wdt->addWidget(label(QStringLiteral("Contador")), 1, 1);
    wdt->addWidget(later(button("btWdt", QStringLiteral("Enviar"))), 2, 0);
    wdt->addWidget(later(button("btWdtLer", QStringLiteral("Ler"))), 2, 1);
    g->addWidget(group(QStringLiteral("WDT"), wdt), 1, 0);

    auto *servo = new QVBoxLayout;
    auto *b4 = button("Button4", QStringLiteral("Bytes no Datalogger"));
    auto *clear = button("btRstDataLogger", QStringLiteral("Limpa DataLogger"));
    servo->addWidget(b4);
    servo->addWidget(clear);
    g->addWidget(group(QStringLiteral("Servo"), servo), 1, 1);
    deviceControls_ << b4 << clear;
    connect(b4, &QPushButton::clicked, this, &MainWindow::Button4Click);
    connect(clear, &QPushButton::clicked, this, &MainWindow::btRstDataLoggerClick);

    auto *add = button("btAddMaq", QStringLiteral("Nova Maquina"),
                       QStringLiteral("Para adicionar novo nome na lista ao lado"));
    auto *remove = button("btApagaMaq", QStringLiteral("Apagar Maq"),
                          QStringLiteral("Retirar nome da lista somente se\n"
                                         "o servo for retirado. Se nao for o ultimo\n"
                                         "da lista, pode ser necessario alterar endereco\n"
                                         "dos servos. Pode deixar nomes falsos na lista.\n"
                                         "Note que a lista tem o endereco dos servos\n"
                                         "sequencialmente, 1, 2, 3... etc."));
    auto *rename = button("btAlterar", QStringLiteral("Alterar"));
    auto *edit = new QVBoxLayout;
    edit->addWidget(add);
    edit->addWidget(remove);
    edit->addWidget(rename);
    g->addWidget(group(QStringLiteral("Edicao"), edit), 0, 2, 2, 1);

    g->addWidget(later(button("btDelTabelas", QStringLiteral("Deletar Todas Tabelas"))), 2, 0);
    g->addWidget(later(button("btRstHorim", QStringLiteral("Resetar Horimetro"))), 2, 1);
    g->addWidget(later(button("Button15", QStringLiteral("Deletar Log"))), 2, 2);
    g->setRowStretch(3, 1);

    deviceControls_ << add << remove << rename;
    connect(add, &QPushButton::clicked, this, &MainWindow::btAddMaqClick);
    connect(rename, &QPushButton::clicked, this, &MainWindow::btAlterarClick);
    connect(remove, &QPushButton::clicked, this, &MainWindow::btApagaMaqClick);
}

void MainWindow::buildColetar(QWidget *page)
{
    auto *g = new QGridLayout(page);
    auto *bar = named(new QProgressBar, "ProgressBar1");
    bar->setRange(0, 100);
    bar->setValue(0);
    g->addWidget(bar, 0, 0, 1, 2);
    auto *collect = button("Button3", QStringLiteral("Coletar Dados"));
    collect->setDefault(true); // drawn as the default button; Enter: keyPressEvent
    collect->setAutoDefault(true);
    collect_ = collect;
    g->addWidget(collect, 1, 0);
    g->addWidget(later(button("Button7", QStringLiteral("Bd Tabela (abrir) "))), 1, 1);
    auto *counterBox = named(new QCheckBox(QStringLiteral("Autaliza Contador")), "ckbAtualizaContador");
    g->addWidget(counterBox, 2, 0);
    g->addWidget(later(button("Button5", QStringLiteral("Abrir Log"))), 2, 1);
    g->setRowStretch(3, 1);

    deviceControls_ << collect;
    connect(collect, &QPushButton::clicked, this, &MainWindow::Button3Click);
    connect(counterBox, &QCheckBox::clicked, this, &MainWindow::ckbAtualizaContadorMouseDown);
}

void MainWindow::buildParcial(QWidget *page)
{
    auto *g = new QGridLayout(page);
    auto *pecas = new QHBoxLayout;
    auto *setCount = button("Button16", QStringLiteral("Alterar Pcs"), QStringLiteral("Use para zerar ou alterar."));
    auto *readCount = button("btAtualizaPecas", QStringLiteral("Atualizar"));
    pecas->addWidget(setCount);
    pecas->addWidget(field("Edit5", QStringLiteral("Pecas")));
    pecas->addWidget(readCount);
    g->addWidget(group(QStringLiteral("Contador Pecas"), pecas), 0, 0, 1, 2);
    deviceControls_ << setCount << readCount;
    connect(setCount, &QPushButton::clicked, this, &MainWindow::Button16Click);
    connect(readCount, &QPushButton::clicked, this, &MainWindow::btAtualizaPecasClick);

    auto *hor = new QGridLayout;
    hor->addWidget(later(button("btLeHorim", QStringLiteral("Horimetro"))), 0, 0);
    const char *times[] = {"Edit6", "Edit7", "Edit8"};
    const char *captions[] = {"Label10", "Label11", "Label12"};
    const char *captionTexts[] = {"H:M:S trabalho", "H:M:S Parado", "H:M:S Energizado"};
    for (int i = 0; i < 3; ++i) {
        hor->addWidget(later(field(times[i], QStringLiteral("00:00:00"))), i + 1, 0);
        hor->addWidget(label(QString::fromLatin1(captionTexts[i]), captions[i]), i + 1, 1);
    }
    hor->addWidget(later(named(new QCheckBox(QStringLiteral("1/100 h")), "CheckBox2")), 0, 1);
    hor->addWidget(later(field("teData", QStringLiteral("data"))), 4, 0);
    hor->addWidget(label(QStringLiteral("partida")), 4, 1);
    g->addWidget(group(QStringLiteral("Horimetro"), hor), 1, 0);

    auto *onoff = new QGridLayout;
    onoff->addWidget(later(field("Edit9", QStringLiteral("0"))), 0, 0);
    onoff->addWidget(label(QStringLiteral("Hon")), 0, 1);
    onoff->addWidget(later(field("Edit10", QStringLiteral("0"))), 1, 0);
    onoff->addWidget(label(QStringLiteral("Energizado")), 1, 1);
    g->addWidget(group(QStringLiteral("Horimetro on/off"), onoff), 1, 1, Qt::AlignTop);
    g->setRowStretch(2, 1);
}

void MainWindow::buildResultData(QWidget *page)
{
    auto *g = new QGridLayout(page);
    g->addWidget(label(QStringLiteral("Invervalo Data->")), 0, 0);
    g->addWidget(label(QStringLiteral("Data Inicial")), 0, 1);
    const QString shortDate = QLocale::system().dateFormat(QLocale::ShortFormat);
    auto *from = later(named(new QDateEdit(QDate::currentDate()), "DtEditIni"));
    auto *to = later(named(new QDateEdit(QDate::currentDate()), "DtEditFim"));
    from->setDisplayFormat(shortDate);
    to->setDisplayFormat(shortDate);
    g->addWidget(from, 1, 1);
    g->addWidget(label(QStringLiteral("Data Final")), 0, 2);
    g->addWidget(to, 1, 2);
    g->addWidget(later(named(new QCheckBox, "CheckBox3")), 1, 3);
    g->addWidget(label(QStringLiteral("Ate agora"), "Label20"), 0, 3);
    g->addWidget(later(button("btResultFaixa", QStringLiteral("Resultado"))), 2, 0);
    g->addWidget(later(button("Button19", QStringLiteral("Total Pecas"))), 2, 1);
    g->addWidget(label(QStringLiteral("1/1000h")), 3, 1);
    g->addWidget(label(QStringLiteral("h:m")), 3, 2);
    const struct {
        const char *row, *thousandths, *sexa;
    } rows[] = {{"T.Trabalhado", "teTrabalhado", "teTrabalhoSexa"},
                {"T.Parado", "teParado", "teParadoSexa"},
                {"T. Energizado", "teEnergizado", "teEnergizadoSexa"},
                {"T.Desligado", "teTDesligado", "teTDesligadoSexa"}};
    int r = 4;
    for (const auto &row : rows) {
        g->addWidget(label(QString::fromLatin1(row.row)), r, 0);
        g->addWidget(later(field(row.thousandths)), r, 1);
        g->addWidget(later(field(row.sexa)), r, 2);
        ++r;
    }
    g->addWidget(label(QStringLiteral("Pecas")), r, 0);
    g->addWidget(later(field("tePecas")), r, 1);
    g->setRowStretch(r + 1, 1);
}

void MainWindow::buildManut(QWidget *page)
{
    auto *g = new QGridLayout(page);
    auto *tot = new QGridLayout;
    const char *names[] = {"edTotOn", "edTotOff", "edTotLin"};
    const char *defaults[] = {"TotalOn", "TotalOff", "TotalLin"};
    const char *captions[] = {"Trabalhado", "Parado", "Energizado"};
    for (int i = 0; i < 3; ++i) {
        tot->addWidget(later(field(names[i], QString::fromLatin1(defaults[i]))), 0, i);
        tot->addWidget(label(QString::fromLatin1(captions[i])), 1, i);
    }
    g->addWidget(group(QStringLiteral("Totalizacao"), tot), 0, 0);
    auto *man = new QVBoxLayout;
    man->addWidget(later(button("btAddManu", QStringLiteral("Adicionar Servo"))));
    man->addWidget(later(button("BtManut", QStringLiteral("Adm.Manutencao"))));
    man->addWidget(later(button("btAtualizaMan", QStringLiteral("Relatorio Todos"))));
    g->addWidget(group(QStringLiteral("Manutencao"), man), 0, 1);
    g->setRowStretch(1, 1);
}

void MainWindow::buildFalhas(QWidget *page)
{
    auto *tab = new FalhasTab(host_);
    (new QVBoxLayout(page))->addWidget(tab);
    deviceControls_ << tab->deviceControls();
}

void MainWindow::FormCreate()
{
    host_.run([](Station &s) { RunStartup(s); });
}

// ---- handlers -------------------------------------------------------------

void MainWindow::Button1Click()
{
    host_.run([](Station &s) { qm::Button1Click(s); });
}

void MainWindow::Button10Click()
{
    host_.run([](Station &s) { qm::Button10Click(s); });
}

void MainWindow::Button14Click()
{
    host_.run([](Station &s) { qm::Button14Click(s); });
}

void MainWindow::ComComboBox1Change(int index)
{
    QStringList shown;
    for (int i = 0; i < ports_->count(); ++i)
        shown << ports_->itemText(i);
    host_.run([shown, index](Station &s) { qm::ComComboBox1Change(s, shown, index); });
}

void MainWindow::Button3Click()
{
    host_.run([](Station &s) { qm::Button3Click(s); });
}

void MainWindow::Button4Click()
{
    host_.run([](Station &s) { qm::Button4Click(s); });
}

void MainWindow::btRstDataLoggerClick()
{
    host_.run([](Station &s) { qm::btRstDataLoggerClick(s); });
}

void MainWindow::btAtualizaPecasClick()
{
    host_.run([](Station &s) { qm::btAtualizaPecasClick(s); });
}

void MainWindow::Button16Click()
{
    host_.run([](Station &s) { qm::Button16Click(s); });
}

void MainWindow::ckbAtualizaContadorMouseDown(bool on)
{
    // The station still holds the state before the click: the setting stored is
    // the one the box takes, and the box's new state follows in the same step.
    host_.run([on](Station &s) {
        qm::ckbAtualizaContadorMouseDown(s);
        s.view.setChecked(QStringLiteral("ckbAtualizaContador"), on);
    });
}

void MainWindow::btAddMaqClick()
{
    host_.run([](Station &s) { qm::btAddMaqClick(s); });
}

void MainWindow::btAlterarClick()
{
    host_.run([](Station &s) { qm::btAlterarClick(s); });
}

void MainWindow::btApagaMaqClick()
{
    host_.run([](Station &s) { qm::btApagaMaqClick(s); });
}

void MainWindow::btAboutClick() { host_.dialogs().information(kAboutTitle, aboutText()); }

void MainWindow::Button20Click() { close(); }

void MainWindow::Button17Click()
{
    QWidget *colAut = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("FColAut"))
            colAut = w;
    if (!colAut)
        return;
    auto *b17 = findChild<QPushButton *>(QStringLiteral("Button17"));
    if (colAut->isHidden()) {
        colAut->show();
        colAut->raise();
        colAut->activateWindow();
        b17->setText(QStringLiteral("Fechar Coleta Turno"));
    } else {
        colAut->hide();
        b17->setText(QStringLiteral("Abrir Coleta Turno"));
    }
}

void MainWindow::ListBox1Click()
{
    if (updatingList_)
        return;
    QVector<int> selected;
    for (int i = 0; i < list_->count(); ++i)
        if (list_->item(i)->isSelected())
            selected << i;
    const int current = list_->currentRow();
    listClickServed_ = true;
    host_.run([selected, current](Station &s) {
        s.machines.clearSelection();
        for (int i : selected)
            s.machines.setSelected(i, true);
        s.machines.setCurrentItem(current);
        s.BuildSelection();
    });
}

// ---- mirroring ----------------------------------------------------------------

void MainWindow::mirrorText(const QString &name, const QString &value)
{
    QWidget *w = findChild<QWidget *>(name);
    if (auto *e = qobject_cast<QLineEdit *>(w))
        e->setText(value);
    else if (auto *l = qobject_cast<QLabel *>(w))
        l->setText(value);
    else if (auto *b = qobject_cast<QAbstractButton *>(w))
        b->setText(value);
    else if (auto *g = qobject_cast<QGroupBox *>(w))
        g->setTitle(value);
}

void MainWindow::mirrorColor(const QString &name, const QString &color)
{
    QWidget *w = findChild<QWidget *>(name);
    if (!w)
        return;
    // The colour of a field is its background, as the status lines use it; that
    // of the progress bar is its bar.
    QPalette p = w->style()->standardPalette();
    if (!color.isEmpty())
        p.setColor(qobject_cast<QProgressBar *>(w) ? QPalette::Highlight : QPalette::Base, QColor::fromString(color));
    w->setPalette(p);
}

void MainWindow::mirrorChecked(const QString &name, bool on)
{
    if (auto *b = findChild<QAbstractButton *>(name)) {
        const QSignalBlocker block(b);
        b->setChecked(on);
    }
}

void MainWindow::mirrorValue(const QString &name, int value)
{
    QWidget *w = findChild<QWidget *>(name);
    if (auto *c = qobject_cast<QComboBox *>(w)) {
        const QSignalBlocker block(c);
        c->setCurrentIndex(value < c->count() ? value : -1);
    } else if (auto *p = qobject_cast<QProgressBar *>(w)) {
        p->setValue(value);
    }
}

void MainWindow::setPortItems(const QStringList &names, int current)
{
    const QSignalBlocker block(ports_);
    QStringList now;
    for (int i = 0; i < ports_->count(); ++i)
        now << ports_->itemText(i);
    if (now != names) {
        ports_->clear();
        ports_->addItems(names);
    }
    ports_->setCurrentIndex(current >= 0 && current < names.size() ? current : -1);
}

void MainWindow::refreshPortList()
{
    // Keep the entry shown if it is still there; its index may have moved.
    const QString shown = ports_->currentText();
    const QStringList names = sortedPortList(port_);
    setPortItems(names, int(names.indexOf(shown)));
}

void MainWindow::applySnapshot(const StationSnapshot &snap)
{
    updatingList_ = true;
    {
        const QSignalBlocker block(list_);
        QStringList now;
        for (int i = 0; i < list_->count(); ++i)
            now << list_->item(i)->text();
        if (now != snap.machines) {
            list_->clear();
            list_->addItems(snap.machines);
        }
        list_->setCurrentRow(snap.currentItem, QItemSelectionModel::NoUpdate);
        for (int i = 0; i < list_->count(); ++i)
            list_->item(i)->setSelected(i < snap.selected.size() && snap.selected[i]);
    }
    updatingList_ = false;

    portListEnabled_ = snap.portListEnabled;
    setPortItems(snap.portList, snap.portIndex);
    ports_->setEnabled(portListEnabled_ && !host_.busy());
}

void MainWindow::setBusy(bool busy)
{
    for (QWidget *w : deviceControls_)
        w->setEnabled(!busy);
    ports_->setEnabled(portListEnabled_ && !busy);
    if (!busy && closeWhenIdle_)
        close();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (host_.busy()) {
        // End the operation under way first; its remaining dialogs are skipped.
        closeWhenIdle_ = true;
        host_.dialogs().setClosing(true);
        host_.station().stopRequested = true;
        hide();
        event->ignore();
        return;
    }
    host_.shutdown();
    event->accept();
    emit closed();
}

void MainWindow::keyPressEvent(QKeyEvent *event)
{
    // Enter reaches the window when the control with the focus has no use for
    // it (the list, check boxes, the tab bar, text fields, push buttons other
    // than the default one): it presses the focused push button, or else the
    // default button "Coletar Dados".
    const auto mods = event->modifiers();
    const bool enter = (event->key() == Qt::Key_Return && mods == Qt::NoModifier)
                       || (event->key() == Qt::Key_Enter && (mods & ~Qt::KeypadModifier) == Qt::NoModifier);
    if (!enter) {
        QWidget::keyPressEvent(event);
        return;
    }
    auto *focused = qobject_cast<QPushButton *>(focusWidget());
    QPushButton *target = focused ? focused : collect_;
    if (target->isEnabled())
        target->click();
    event->accept();
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == list_->viewport()
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick))
        listClickServed_ = false;
    return QWidget::eventFilter(watched, event);
}

} // namespace qm::gui
