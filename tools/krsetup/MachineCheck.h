// Checks that a machine's state database is whole before the host works on it, so that a
// damaged or half-written machine gives one clear error instead of failing call by call.
#pragma once

#include "machine/Machine.h"

namespace krsetup {

// Throws MachineError naming what is wrong: pages SQLite finds damaged, or a table or
// column that the machine's modules keep and the database lacks.
void verifyMachineState(kr::machine::Machine& machine);

}  // namespace krsetup
