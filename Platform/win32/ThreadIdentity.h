// Who the calling thread acts as: the user of the token it impersonates, or else the
// process's own account (the machine fact "process.account", elevated as the fact
// "process.elevated" says). What SQL Server sees of a Windows login.
#pragma once

#include <string>
#include <vector>

#include "win32/Types.h"

namespace kr::win32 {

struct Identity {
  // The account's SID text; empty when the process account is not on the machine.
  std::string sid;
  // The NetBIOS domain name and the user name, as at logon.
  std::string domain;
  std::string name;
  // The groups in effect, as "DOMAIN\name" and by SID, in the same order.
  std::vector<std::string> groupNames;
  std::vector<std::string> groupSids;
  bool administrator = false;
  bool impersonating = false;

  std::string qualifiedName() const { return domain + "\\" + name; }
};

KRAPI Identity threadIdentity();

// The identity of the machine account logged on now, as its token would hold it.
KRAPI Identity identityOfAccount(const std::string& sid);

}  // namespace kr::win32
