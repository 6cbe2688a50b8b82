#pragma once
// State the device operations keep between commands (piece counter, data
// logger, row decoder), beside the link state.

namespace qm {

struct DeviceState {
};

} // namespace qm
