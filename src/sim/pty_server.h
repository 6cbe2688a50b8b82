#pragma once
// Serves a SimNetwork on a pseudo-terminal in real time, so that programs open
// the simulated units as a serial device. Linux only: it stands on the POSIX
// pseudo-terminal calls.
//
// The pseudo-terminal can be pulled (stop) and given back (restart), as a USB
// converter is unplugged and plugged in again: a program that has it open sees
// its device fail, and finds the units again under the link's name, which
// follows the current pseudo-terminal as a /dev/serial/by-id link follows the
// converter.

#include "sim/sim_network.h"

#include <QString>

namespace qm::sim {

class PtyServer {
public:
    explicit PtyServer(SimNetwork &network);
    ~PtyServer();

    // Creates the pseudo-terminal; returns false with `error` set on failure.
    bool start(QString *error);
    QString devicePath() const { return path_; }
    // Keeps a symbolic link at `path` leading to the current pseudo-terminal
    // (made at once when one is open). An empty path keeps none.
    bool setLinkPath(const QString &path, QString *error);
    QString linkPath() const { return link_; }

    // Pulls the pseudo-terminal: it is closed and the link removed. May be
    // called from the network's callbacks while `run` serves.
    void stop();
    // Gives it back: a fresh pseudo-terminal, the link moved to it. Call it on
    // the thread that runs `run`, or while nothing runs it.
    bool restart(QString *error);
    bool serving() const { return master_ >= 0; }

    // Serves until `stop` returns true (checked every millisecond). While the
    // pseudo-terminal is pulled, what the units still send is lost.
    void run(const std::function<bool()> &stop);

    // The line settings the program set on its side of the terminal.
    LineSettings clientLine() const;

private:
    bool placeLink(QString *error);
    void closeTerminal();

    SimNetwork &net_;
    int master_ = -1;
    int slave_ = -1;
    QString path_;
    QString link_;
};

} // namespace qm::sim
