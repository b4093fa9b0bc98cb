// Who the calling thread is: the account it runs as and the groups that account is in,
// as Windows integrated login sees it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "win32/Types.h"

namespace kr::machine {

struct ThreadIdentity {
  std::string account;  // "DOMAIN\name"
  std::vector<std::string> groups;
};

// The identity the thread impersonates while it impersonates one; otherwise the process's
// account: the fact "process.account", else the computer's Administrator; an elevated
// process is also in BUILTIN\Administrators.
KRAPI ThreadIdentity callingThreadIdentity();

// Makes the calling thread act as identity (impersonation); nullopt makes it act as the
// process again.
KRAPI void setThreadIdentity(std::optional<ThreadIdentity> identity);

}  // namespace kr::machine
