// Services set up on the current test machine, and what a test reads back about them.
#pragma once

#include <string>

#include "machine/ServiceStore.h"
#include "win32/Services.h"

namespace kr::test {

// Adds a service "NAME" (display name "NAME Service") with the behaviour given.
void addService(const std::string& name, machine::services::Behaviour behaviour, bool running = false,
                DWORD startType = SERVICE_DEMAND_START);

// The service's stored start type and its state at the machine's current time.
DWORD startTypeOf(const std::string& name);
DWORD stateOf(const std::string& name);

// Milliseconds that the machine's clock moves on while call runs.
template <class Call>
std::int64_t elapsedDuring(Call&& call);

}  // namespace kr::test

#include "machine/Clock.h"

template <class Call>
std::int64_t kr::test::elapsedDuring(Call&& call) {
  const auto start = machine::nowMilliseconds();
  call();
  return machine::nowMilliseconds() - start;
}
