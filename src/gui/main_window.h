#pragma once
// The main window `TForm1`: seven tabs, the machine list, the three status
// lines. Handlers carry the names of their controls' events and post the core
// operation to the station thread; the window mirrors the view state.

#include "gui/station_host.h"

#include <QComboBox>
#include <QWidget>

class QListWidget;
class QPushButton;
class QTabWidget;

namespace qm {
class Port;
}

namespace qm::gui {

inline const QString kMainTitle = QStringLiteral("Vanteko QM-7305 - Principal            ModBus RTU ");

// The port list reads the ports present anew each time it is opened, so that a
// converter plugged in later appears.
class PortComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void showPopup() override;
signals:
    void popupAboutToShow();
};

class MainWindow : public QWidget {
    Q_OBJECT
public:
    // `port` is asked only for the names of the ports present, which is safe
    // from the GUI thread.
    MainWindow(StationHost &host, const Port &port, QWidget *parent = nullptr);

    // The start-up of the window (machine list, settings, port list, machine table).
    void FormCreate();

public slots:
    void Button1Click();
    void Button10Click();
    void Button14Click();
    void ComComboBox1Change(int index);
    void Button3Click();
    void Button4Click();
    void btRstDataLoggerClick();
    void btAtualizaPecasClick();
    void Button16Click();
    void ckbAtualizaContadorMouseDown(bool on);
    void btAddMaqClick();
    void btAlterarClick();
    void btApagaMaqClick();
    void btAboutClick();
    void Button20Click();
    void ListBox1Click();
    void Button17Click();

signals:
    // The window has closed and the station has stopped: the program ends.
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildConfigurar(QWidget *page);
    void buildAdmin(QWidget *page);
    void buildColetar(QWidget *page);
    void buildParcial(QWidget *page);
    void buildResultData(QWidget *page);
    void buildManut(QWidget *page);
    void buildFalhas(QWidget *page);

    void mirrorText(const QString &name, const QString &value);
    void mirrorColor(const QString &name, const QString &color);
    void mirrorChecked(const QString &name, bool on);
    void mirrorValue(const QString &name, int value);
    void applySnapshot(const StationSnapshot &snap);
    void refreshPortList();
    void setPortItems(const QStringList &names, int current);
    void setBusy(bool busy);

    StationHost &host_;
    const Port &port_;
    QTabWidget *tabs_ = nullptr;
    QListWidget *list_ = nullptr;
    PortComboBox *ports_ = nullptr;
    QPushButton *collect_ = nullptr; // "Coletar Dados", the window's default button
    QList<QWidget *> deviceControls_;
    bool portListEnabled_ = false;
    bool closeWhenIdle_ = false;
    bool updatingList_ = false;
    bool listClickServed_ = false; // the selection was rebuilt since the last press in the list
};

} // namespace qm::gui
