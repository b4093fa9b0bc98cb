// The account a thread acts as: the account it impersonates while it impersonates one,
// else the process's account (fact "process.account", default "NT AUTHORITY\SYSTEM", as
// for the installer's deferred actions). Accounts are "DOMAIN\user" texts in UTF-8.
#pragma once

#include <optional>
#include <string>

#include "win32/Types.h"

namespace kr::machine {

KRAPI std::string callingThreadAccount();
// Makes the calling thread act as account; nullopt makes it act as the process again.
KRAPI void setThreadAccount(std::optional<std::string> account);

}  // namespace kr::machine
