#pragma once
// A station on the virtual clock with simulated units, in a fresh working
// directory. Device tests start from here.

#include "core/common/clock.h"
#include "core/common/text_file.h"
#include "core/station.h"
#include "core/settings/work_dir_setup.h"
#include "sim/sim_bus.h"
#include "sim/sim_network.h"
#include "support/scripted_operator.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace qm::test {

class SimStation {
public:
    explicit SimStation(int units = 3, Timing timing = Timing::Adaptive)
        : network(units), bus(clock, network), station(bus, clock, op, WorkDir{tmp.filePath(QStringLiteral("dados"))}, timing)
    {
        QString error;
        if (!makeWorkDir(station.dir.dir, &error))
            ADD_FAILURE() << error.toStdString();
        station.machines.load(station.dir.machineListPath());
    }

    // Selects entries of the machine list as clicks would; the first one gets the focus.
    void select(std::initializer_list<int> entries)
    {
        station.machines.clearSelection();
        for (int e : entries)
            station.machines.setSelected(e, true);
        station.machines.setCurrentItem(entries.size() ? *entries.begin() : -1);
        station.BuildSelection();
    }

    QStringList logLines() const { return readTextLines(station.dir.logPath()).value_or(QStringList{}); }
    QString text(const char *name) const { return station.view.text(QString::fromLatin1(name)); }
    // Frames the units received since the last call.
    std::vector<QByteArray> takeFrames()
    {
        network.advance(clock.nowUs() + 1000000);
        auto f = std::move(network.sentFrames);
        network.sentFrames.clear();
        return f;
    }

    QTemporaryDir tmp;
    VirtualClock clock;
    ScriptedOperator op;
    sim::SimNetwork network;
    sim::SimBus bus;
    Station station;
};

inline QByteArray hex(const char *text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

} // namespace qm::test
