#include "gui/main_window.h"

#include "core/analytics/results.h"
#include "core/settings/line_choice.h"
#include "core/settings/startup.h"
#include "core/station.h"
#include "gui/about.h"
#include "gui/admin_tab.h"
#include "gui/coletar_tab.h"
#include "gui/configurar_tab.h"
#include "gui/dialogs.h"
#include "gui/falhas_tab.h"
#include "gui/manut_tab.h"
#include "gui/oee_window.h"
#include "gui/parcial_tab.h"
#include "gui/plant_window.h"
#include "gui/result_data_tab.h"
#include "gui/shift_window.h"
#include "gui/tab_widgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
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
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

namespace qm::gui {

MainWindow::MainWindow(StationHost &host, const Port &port, QWidget *parent) : QWidget(parent), host_(host), port_(port)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(kMainTitle);
    host_.dialogs().setParentWindow(this);

    tabs_ = named(new QTabWidget, "PageControl1");
    configurar_ = new ConfigurarTab(host_, port_);
    admin_ = new AdminTab(host_);
    coletar_ = new ColetarTab(host_);
    parcial_ = new ParcialTab(host_);
    manut_ = new ManutTab(host_);
    auto *resultData = named(new QWidget, "ResultData");
    auto *falhas = named(new QWidget, "Falhas");
    buildResultData(resultData);
    buildFalhas(falhas);
    for (QWidget *page :
         {static_cast<QWidget *>(configurar_), static_cast<QWidget *>(admin_), static_cast<QWidget *>(coletar_),
          static_cast<QWidget *>(parcial_), resultData, static_cast<QWidget *>(manut_), falhas})
        tabs_->addTab(page, page->objectName());
    deviceControls_ << configurar_->deviceControls() << admin_->deviceControls() << coletar_->deviceControls()
                    << parcial_->deviceControls() << manut_->deviceControls();
    tabs_->setCurrentIndex(3); // the window opens on "Parcial"
    for (const char *name :
         {"Button1",       "Button10",        "Button12",     "btProcurar",   "RadioButton1",    "RadioButton2",
          "RadioButton3",  "RadioButton4",    "ComComboBaud", "CheckBox1",    "btWdt",           "btWdtLer",
          "Button4",       "btRstDataLogger", "btRstHorim",   "btDelTabelas", "btAddMaq",        "btApagaMaq",
          "btAlterar",     "Button17",        "Button3",      "Button16",     "btAtualizaPecas", "btLeHorim",
          "btAtualizaMan", "btVerificaFalha", "btFalhas"}) {
        if (auto *w = tabs_->findChild<QWidget *>(QString::fromLatin1(name)))
            unitControls_ << w;
    }

    // The machine list on the right.
    auto *about = button("btAbout", QStringLiteral("Sobre"));
    list_ = named(new QListWidget, "ListBox1");
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setMinimumWidth(170);
    list_->setMaximumWidth(220);
    auto *quit = button("Button20", QStringLiteral("Sair"));
    // The line shown, where the database holds a plant's lines.
    linesLabel_ = label(QStringLiteral("Linha:"), "lbLinha");
    lines_ = named(new QComboBox, "cbLinha");
    allLines_ = button("btTodasLinhas", kPlantTitle);
    linesLabel_->setVisible(false);
    lines_->setVisible(false);
    allLines_->setVisible(false);
    auto *lineRow = new QHBoxLayout;
    lineRow->addWidget(linesLabel_);
    lineRow->addWidget(lines_, 1);
    auto *oee = button("btOee", QStringLiteral("OEE"), kOeeTitle);
    auto *shifts = button("btTurnos", QStringLiteral("Turnos"), kShiftTitle);
    auto *figuresRow = new QHBoxLayout;
    figuresRow->addWidget(oee);
    figuresRow->addWidget(shifts);
    auto *right = new QVBoxLayout;
    right->addWidget(about);
    right->addLayout(lineRow);
    right->addWidget(allLines_);
    right->addLayout(figuresRow);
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
    // Large enough for the results tab's comparison table and timeline legend,
    // never larger than the screen.
    QSize size(1180, 720);
    if (const QScreen *sc = screen())
        size = size.boundedTo(sc->availableGeometry().size());
    resize(size);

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
    connect(&host_, &StationHost::unitsOffChanged, this, &MainWindow::applyUnitsOff);
    connect(lines_, &QComboBox::activated, this, &MainWindow::cbLinhaChange);
    connect(allLines_, &QPushButton::clicked, this, &MainWindow::btTodasLinhasClick);
    connect(oee, &QPushButton::clicked, this, &MainWindow::btOeeClick);
    connect(shifts, &QPushButton::clicked, this, &MainWindow::btTurnosClick);
    // A start without a port turned the units off; a port chosen since turns them on (on this PC's own line).
    connect(configurar_, &ConfigurarTab::portChosen, this, [this] {
        if (!withoutPort_)
            return;
        withoutPort_ = false;
        host_.setUnitsOff(lines_->currentData().toString() != ownLine_);
        applyUnitsOff();
    });
}

void MainWindow::buildResultData(QWidget *page)
{
    auto *l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(new ResultDataTab(host_));
}

void MainWindow::buildFalhas(QWidget *page)
{
    auto *tab = new FalhasTab(host_);
    (new QVBoxLayout(page))->addWidget(tab);
    deviceControls_ << tab->deviceControls();
}

void MainWindow::FormCreate()
{
    host_.run(this, [this](Station &s) -> StationHost::GuiStep {
        const StartupResult r = RunStartup(s);
        const QString own = s.line();
        QStringList lines = r.tableOpened ? plantLines(s).value_or(QStringList{}) : QStringList{};
        if (!lines.contains(own))
            lines << own; // reachable also while another line is shown
        const bool withoutPort = r.withoutPort;
        // An office PC's own line has nothing in the plant's database: it opens
        // on a line that has, not on an empty list of the template's machines.
        const QString shown = r.tableOpened ? openingLine(s) : own;
        if (shown != own && !chooseLine(s, shown, own))
            s.op.message(kE026);
        const QString tables = tablesDatabasePath(s.config.databasePath, s.dir);
        return [this, own, shown, lines, withoutPort, tables] {
            ownLine_ = own;
            withoutPort_ = withoutPort;
            showLines(lines, shown);
            // Another line's units are not on this PC's port.
            host_.setUnitsOff(withoutPort_ || shown != own);
            applyUnitsOff();
            if (shown != own)
                emit host_.lineShown(shown, tables);
        };
    });
}

void MainWindow::databaseChanged()
{
    host_.run(this, [this](Station &s) -> StationHost::GuiStep {
        const QStringList lines = plantLines(s).value_or(QStringList{});
        const QString line = s.line();
        const QString tables = tablesDatabasePath(s.config.databasePath, s.dir);
        return [this, lines, line, tables] {
            showLines(lines, line);
            emit host_.lineShown(line, tables);
        };
    });
}

void MainWindow::showLines(const QStringList &lines, const QString &current)
{
    const QSignalBlocker block(lines_);
    lines_->clear();
    QStringList shown = lines;
    if (!shown.contains(current))
        shown << current;
    for (const QString &l : shown)
        lines_->addItem(l.isEmpty() ? kUnnamedLine : l, l);
    lines_->setCurrentIndex(int(shown.indexOf(current)));
    // Also where the database holds one line that is not this PC's own (an
    // office PC whose directory names no line): the operator must reach it.
    const bool several = shown.size() > 1;
    lines_->setVisible(several);
    linesLabel_->setVisible(several);
    allLines_->setVisible(several);
}

void MainWindow::btTodasLinhasClick()
{
    if (!plant_)
        plant_ = new PlantWindow(host_, this);
    plant_->setOwnLine(ownLine_);
    // It opens on the range the operator set for the line shown.
    if (!plant_->isVisible()) {
        auto text = [this](const QString &name) {
            auto *f = findChild<QLineEdit *>(name);
            return f ? f->text() : QString();
        };
        plant_->setRange(text(kDtEditIni), text(kDtEditFim));
    }
    plant_->show();
    plant_->raise();
}

void MainWindow::btOeeClick()
{
    if (!oee_) {
        oee_ = new OeeWindow(host_, this);
        // It opens on the range the operator set for the line shown.
        auto date = [this](const QString &name) {
            auto *f = findChild<QLineEdit *>(name);
            return f ? QDate::fromString(f->text(), QStringLiteral("dd/MM/yyyy")) : QDate();
        };
        const QDate from = date(kDtEditIni), to = date(kDtEditFim);
        if (from.isValid() && to.isValid())
            oee_->setRange(from, to);
    }
    oee_->show();
    oee_->raise();
    oee_->activateWindow();
}

void MainWindow::btTurnosClick()
{
    if (!shifts_)
        shifts_ = new ShiftCalendarWindow(host_, this);
    shifts_->show();
    shifts_->raise();
    shifts_->activateWindow();
}

void MainWindow::applyUnitsOff()
{
    const bool off = host_.unitsOff();
    for (QWidget *w : unitControls_) {
        if (off)
            w->setEnabled(false);
        else if (!deviceControls_.contains(w) || !host_.busy())
            w->setEnabled(true);
    }
}

// ---- handlers -------------------------------------------------------------

void MainWindow::btAboutClick()
{
    host_.dialogs().information(kAboutTitle, aboutText());
}

void MainWindow::Button20Click()
{
    close();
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

void MainWindow::cbLinhaChange(int index)
{
    const QString line = lines_->itemData(index).toString();
    const QString own = ownLine_;
    host_.run(this, [this, line, own](Station &s) -> StationHost::GuiStep {
        if (!chooseLine(s, line, own))
            s.op.message(kE026);
        const QString tables = tablesDatabasePath(s.config.databasePath, s.dir);
        return [this, line, tables] {
            // Another line's units are not on this PC's port: talking to them
            // would store this line's events under that line's name.
            host_.setUnitsOff(withoutPort_ || line != ownLine_);
            applyUnitsOff();
            emit host_.lineShown(line, tables);
        };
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

    configurar_->applySnapshot(snap);
}

void MainWindow::setBusy(bool busy)
{
    for (QWidget *w : deviceControls_)
        w->setEnabled(!busy);
    configurar_->setBusy(busy);
    applyUnitsOff();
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
    if (event->key() == Qt::Key_Escape && mods == Qt::NoModifier) {
        // "Bd Tabela" is the window's cancel button.
        if (auto *b7 = findChild<QPushButton *>(QStringLiteral("Button7")))
            b7->click();
        event->accept();
        return;
    }
    if (!enter) {
        QWidget::keyPressEvent(event);
        return;
    }
    QWidget *focus = focusWidget();
    // A value typed into a field that has its own action (a time to send, a
    // date to compute) is not a reason to collect and empty a logger: Enter
    // there runs that action.
    if (auto *own = focus ? qobject_cast<QPushButton *>(focus->property(kEnterButton).value<QObject *>()) : nullptr) {
        if (own->isEnabled())
            own->click();
        event->accept();
        return;
    }
    auto *focused = qobject_cast<QPushButton *>(focus);
    QPushButton *target = focused ? focused : coletar_->collectButton();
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
