#include "machine/ThreadIdentity.h"

#include "machine/Machine.h"

namespace kr::machine {

namespace {

thread_local std::optional<std::string> impersonated;

}  // namespace

std::string callingThreadAccount() {
  if (impersonated) return *impersonated;
  return Machine::current().fact("process.account").value_or("NT AUTHORITY\\SYSTEM");
}

void setThreadAccount(std::optional<std::string> account) { impersonated = std::move(account); }

}  // namespace kr::machine
