/*
 * Answers who the calling thread is from a per-thread override or, without one, from the machine's
 * facts and registry.
 */
#include "machine/ThreadIdentity.h"

#include "machine/Machine.h"
#include "machine/RegistryStore.h"
#include "win32/SystemInfo.h"

namespace kr::machine {

namespace {

thread_local std::optional<ThreadIdentity> impersonated;

}  // namespace

ThreadIdentity callingThreadIdentity() {
  // The override is returned as it was set; the elevation flag below adds no group to it.
  if (impersonated) return *impersonated;
  auto& machine = Machine::current();
  ThreadIdentity identity;
  // An empty fact counts as absent and falls back to the computer name.
  if (auto account = machine.fact("process.account"); account && !account->empty()) {
    identity.account = *account;
  } else {
    std::lock_guard lock(machine.db().mutex());
    identity.account =
        registry::getString(machine.db(), registry::Root::LocalMachine, kComputerNameKey, "ComputerName") +
        "\\Administrator";
  }
  if (machine.flag("process.elevated")) identity.groups.push_back("BUILTIN\\Administrators");
  return identity;
}

void setThreadIdentity(std::optional<ThreadIdentity> identity) { impersonated = std::move(identity); }

}  // namespace kr::machine
