/*
 * Adds services to the current test machine and reads their stored records back. Failures become
 * exceptions, so a test stops at a wrong setup and does not go on with made-up values.
 */
#include "support/TestServices.h"

#include <stdexcept>

#include "machine/Machine.h"

namespace kr::test {

namespace services = machine::services;

void addService(const std::string& name, services::Behaviour behaviour, bool running, DWORD startType) {
  // Only name, behaviour and start type vary; the rest is fixed or follows from the name, as "X"
  // gives "C:\Program Files\X\X.exe".
  const services::Config config{name,
                                name + " Service",
                                SERVICE_WIN32_OWN_PROCESS,
                                startType,
                                SERVICE_ERROR_NORMAL,
                                "C:\\Program Files\\" + name + "\\" + name + ".exe",
                                ".\\svc",
                                behaviour};
  if (!services::create(machine::Machine::current().db(), config, running))
    throw std::runtime_error("service " + name + " exists already");
}

namespace {

services::Stored stored(const std::string& name) {
  const auto service = services::find(machine::Machine::current().db(), name);
  if (!service) throw std::runtime_error("no service " + name);
  return *service;
}

}  // namespace

DWORD startTypeOf(const std::string& name) { return stored(name).config.startType; }

// The state is worked out for the present time of the machine's clock, so the answer can change
// when that clock moves on.
DWORD stateOf(const std::string& name) {
  return services::statusAt(stored(name), machine::nowMilliseconds()).currentState;
}

}  // namespace kr::test
