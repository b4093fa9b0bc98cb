// Parts of the emulated machine (registry, services, SQL instances …) register here the
// tables they keep in the machine's state database and what a new machine starts with.
#pragma once

#include <string>
#include <vector>

#include "machine/SqliteDb.h"

namespace kr::machine {

struct MachineModule {
  const char* name;
  // Creates the module's tables; runs on every machine that is initialised.
  void (*createSchema)(SqliteDb& db);
  // Fills in the default profile; runs once, when a machine is initialised.
  void (*initDefaults)(SqliteDb& db);
  // Lower runs first; modules that build on others' defaults run later.
  int order = 0;
};

KRAPI const std::vector<MachineModule>& machineModules();

// Registers a module at load time: `static ModuleRegistration reg{{...}};`.
struct KRAPI ModuleRegistration {
  explicit ModuleRegistration(MachineModule module);
};

}  // namespace kr::machine
