// What `krsetup sc` prints, in the layout of Windows' sc tool: a service's status and
// configuration blocks, and a failed call with its code and the system's message.
#pragma once

#include <ostream>
#include <string>

#include "machine/ServiceStore.h"
#include "win32/Services.h"

namespace krsetup {

// With a display name, as sc lists the services it enumerates.
void printStatus(std::ostream& out, const std::string& name, const SERVICE_STATUS& status,
                 const std::string* displayName = nullptr);
void printConfig(std::ostream& out, const std::string& name, const QUERY_SERVICE_CONFIGW& config,
                 const kr::machine::services::Behaviour& behaviour);
// "[SC] CALL FAILED CODE:" and the message; the caller exits with status 1.
void printFailure(std::ostream& out, const char* call, DWORD code);

// The names sc gives start types ("AUTO_START" …) and the values `start=` takes.
const char* startTypeName(DWORD startType);

}  // namespace krsetup
