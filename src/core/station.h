#pragma once
// Everything the station owns: the seams, the working directory, what the main
// window shows, the machine list and selection, the settings in memory, the link
// and the database. Device operations take a Station and run one at a time.

#include "core/common/clock.h"
#include "core/common/operator.h"
#include "core/common/view_state.h"
#include "core/common/work_dir.h"
#include "core/device/device_state.h"
#include "core/link/link.h"
#include "core/link/port.h"
#include "core/settings/machine_list.h"
#include "core/settings/selection.h"
#include "core/store/database.h"
#include "core/store/event_table.h"

#include <QStringList>
#include <atomic>
#include <optional>

namespace qm {

// Settings the main window keeps in memory after start-up.
struct Config {
    QString databasePath;        // `Caminho`
    uint8_t portIndex = 0;       // `PSerial`
    // `PSerialNome`: the chosen port by name, its stable name when it has one.
    // Found in the list, it wins over the index; empty in older settings files.
    QString portName;
    uint8_t ConfigByte = 0;      // `Config`
    int CurrentBaudRate = 9600;
    QStringList portList;        // `ComComboBox1`, sorted
    bool portListEnabled = false;
};

class Station {
public:
    Station(Port &port, Clock &clock, Operator &op, WorkDir dir, Timing timing = Timing::Adaptive);
    Station(const Station &) = delete;
    Station &operator=(const Station &) = delete;

    Port &port;
    Clock &clock;
    Operator &op;
    WorkDir dir;

    ViewState view;
    MachineList machines;
    Selection selection;
    Config config;
    Link link;
    DeviceState device;
    Database db; // `dados/QM7305.sqlite`: the machine table and the other tables but the events
    EventTable events; // `tbHorimetro`, in the file `Caminho` names
    // This station's line (settings key `Linha`): the rows it writes carry it,
    // and it reads its units' rows by it. A PC without a port that reads a
    // plant's database shows the line it is set to.
    void setLine(const QString &line)
    {
        db.setLine(line);
        events.setLine(line);
    }
    const QString &line() const { return db.line(); }

    // Set when the program is closing: a walk over several units ends after the
    // exchange under way.
    std::atomic<bool> stopRequested{false};
    // Set by the operator's "Cancelar": a collection ends after the exchange
    // under way, the unit in progress keeps its events. Cleared when a
    // collection starts.
    std::atomic<bool> cancelRequested{false};

    // Rebuilds the selection from the machine list (a click in the list).
    bool BuildSelection();
    // The machine list was rebuilt (an entry added, renamed or removed): nothing
    // stays selected, so no operation addresses what the list no longer shows.
    void machineListRebuilt();
    // The machine list entry of the unit being served.
    QString currentMachineName() const { return machines.name(selection.currentAddress()); }
    // True when the list's focused entry is "Tx_Todas".
    bool focusedOnBroadcast() const { return machines.currentItem() == 0; }
    // The guards of an operation on the selected units: nothing selected shows
    // `noneMessage`; the broadcast entry focused shows `broadcastMessage`, when
    // the operation has one (an empty one lets the broadcast through).
    bool checkSelection(const QString &noneMessage, const QString &broadcastMessage = QString());
};

} // namespace qm
