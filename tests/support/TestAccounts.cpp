/*
 * Sets up accounts and the DNS domain on whichever machine is current at the call, so a test
 * machine must exist first.
 */
#include "support/TestAccounts.h"

#include "machine/Machine.h"
#include "machine/RegistryStore.h"
#include "win32/SystemInfo.h"

namespace kr::test {

machine::accounts::Account addTestUser(const TestUser& user) {
  auto& db = machine::Machine::current().db();
  // addUser takes scope and name apart, so the given spelling is resolved first.
  const auto [scope, name] = machine::accounts::placeOfName(db, user.name);
  return machine::accounts::addUser(db, {scope, name, user.password, user.administrator, user.enabled});
}

void setDnsDomain(const std::string& domain) {
  machine::registry::setString(machine::Machine::current().db(), machine::registry::Root::LocalMachine,
                               machine::kTcpipParametersKey, "Domain", domain);
}

}  // namespace kr::test
