/*
 * Sends each Port call to one of two sides: the owned simulated bus when one was given and the
 * chosen name is "SIM", otherwise the serial port. Renaming closes the current side and reopens
 * the new one only if the old one was open.
 */
#include "sim/switching_port.h"

namespace qm::sim {

SwitchingPort::SwitchingPort(std::unique_ptr<SimBus> simBus) : sim_(std::move(simBus)) {}

Port &SwitchingPort::active() const
{
    if (sim_ && name_ == kSimPortName)
        return *sim_;
    return const_cast<SerialPort &>(serial_);
}

bool SwitchingPort::setPortName(const QString &name)
{
    const bool wasOpen = isOpen();
    // The close must come before name_ changes, because close() goes through active(), which
    // depends on name_; closing afterwards would close the new side and leave the old one open.
    close();
    name_ = name;
    if (&active() == &serial_)
        serial_.setPortName(name);
    return wasOpen ? open() : true;
}

bool SwitchingPort::setLineSettings(const LineSettings &s)
{
    // Both sides keep the settings, so a switch of port keeps the line format.
    if (sim_)
        sim_->setLineSettings(s);
    return serial_.setLineSettings(s);
}

QStringList SwitchingPort::availablePorts() const
{
    QStringList names = serial_.availablePorts();
    if (sim_)
        names << kSimPortName;
    return names;
}

QString SwitchingPort::stableName(const QString &name) const
{
    return sim_ && name == kSimPortName ? QString() : serial_.stableName(name);
}

} // namespace qm::sim
