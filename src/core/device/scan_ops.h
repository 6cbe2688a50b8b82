#pragma once
// Finding the units on the line: every address of a range asked for its clock
// with one short read, so that a technician sees which units answer and which
// address two units share.

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace qm {

class Station;

struct ScanHit {
    enum class Kind {
        Answered,  // a whole reply: the unit's clock
        Refused,   // an exception reply: a unit is there but refused the read
        Collision, // bytes that are no frame: two units answering at once
    };
    uint8_t address = 0;
    Kind kind = Kind::Answered;
    QString clock; // "hh:mm:ss   dd/MM/20yy weekday" of an answer
};

struct ScanResult {
    std::vector<ScanHit> hits;
    int asked = 0;
    bool portFailed = false;
    bool stopped = false;
};

// One line of a hit, as the window lists it and the command line prints it.
QString describeHit(const ScanHit &hit);

// Asks the addresses from..to (1 to 247) in turn. `progress` is told each
// address as it is asked, with how many were asked and how many there are.
ScanResult ScanUnits(Station &s, int from, int to,
                     const std::function<void(int address, int done, int total)> &progress = {});

// The addresses that answered and lie beyond the machine list: the list grows
// up to the highest of them, the found ones as "Servo N", the addresses between
// as "Livre N" (the list's entry n is always the machine at address n).
std::vector<uint8_t> missingFromList(const Station &s, const ScanResult &r);
bool addFoundMachines(Station &s, const std::vector<uint8_t> &addresses);

// "Procurar Servos": scans 1 to 247, shows what answered in one message and
// offers to add the units found beyond the machine list.
inline const QString kScanAddQuestion =
    QStringLiteral("Acrescentar na lista de maquinas os servos encontrados fora dela: ");
ScanResult btProcurarClick(Station &s);

} // namespace qm
