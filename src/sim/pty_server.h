#pragma once
// Serves a SimNetwork on a pseudo-terminal in real time, so that programs open
// the simulated units as a serial device.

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
    // Serves until `stop` returns true (checked every millisecond).
    void run(const std::function<bool()> &stop);

    // The line settings the program set on its side of the terminal.
    LineSettings clientLine() const;

private:
    SimNetwork &net_;
    int master_ = -1;
    int slave_ = -1;
    QString path_;
};

} // namespace qm::sim
