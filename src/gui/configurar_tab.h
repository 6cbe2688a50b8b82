#pragma once
// The tab "Configurar": the units' clocks, their address, the line settings
// (baud rate, character format, daylight saving) and the choice of serial port.

#include "gui/station_host.h"

#include <QComboBox>
#include <QWidget>

namespace qm {
class Port;
}

namespace qm::gui {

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

class ConfigurarTab : public QWidget {
    Q_OBJECT
public:
    // `port` is asked only for the names of the ports present, which is safe
    // from the GUI thread.
    ConfigurarTab(StationHost &host, const Port &port, QWidget *parent = nullptr);

    // Controls disabled while an operation runs.
    QList<QWidget *> deviceControls() const { return deviceControls_; }
    void applySnapshot(const StationSnapshot &snap);
    void setBusy(bool busy);

public slots:
    void Button1Click();
    void Button10Click();
    void Button14Click();
    // "Procurar Servos": finds the units on the line.
    void btProcurarClick();
    void ComComboBox1Change(int index);
    void Button12Click();
    void ComComboBaudChange(int entry);
    void RadioButton1MouseDown();
    void RadioButton2MouseDown();
    void RadioButton3MouseDown();
    void RadioButton4MouseDown();
    void CheckBox1MouseDown();

signals:
    // A port was chosen in the list (or typed): the station has one now.
    void portChosen();

private:
    void refreshPortList();
    void setPortItems(const QStringList &names, int current);

    StationHost &host_;
    const Port &port_;
    PortComboBox *ports_ = nullptr;
    QList<QWidget *> deviceControls_;
    bool portListEnabled_ = false;
};

} // namespace qm::gui
