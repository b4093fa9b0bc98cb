/*
 * Looks a requested fault name up in a fixed list and hands back the list's own spelling, so code
 * that arms a fault can refuse a name the list lacks.
 */
#include "machine/FaultPoints.h"

#include <strings.h>

namespace kr::machine {

// Built once on the first call, so the returned reference stays valid for the rest of the run.
const std::vector<std::string>& knownFaultPoints() {
  // A stand-in that checks a new point adds its name here.
  static const std::vector<std::string> names = {
      "CFile::Close",
      "CFile::Open",
      "CFile::Write",
      "ChangeServiceConfigW",
      "ControlService",
      "CreateDirectoryW",
      "CreateFileW",
      "CryptProtectData",
      "CryptUnprotectData",
      "DnsQueryConfig",
      "GetComputerNameExW",
      "GetProductInfo",
      "GetTimeZoneInformation",
      "GetVersionExW",
      "HeapAlloc",
      "HeapReAlloc",
      "IsWow64Process",
      "LsaAddAccountRights",
      "LsaOpenPolicy",
      "OpenSCManagerW",
      "OpenServiceW",
      "QueryServiceConfigW",
      "QueryServiceStatus",
      "ReadFile",
      "SetNamedPipeHandleState",
      "StartServiceW",
      "WaitNamedPipeW",
      "WcaInitialize",
      "WriteFile",
      "sql.client",
      "sql.connect",
      "sql.connect.lpc",
      "sql.connect.np",
      "sql.connect.tcp",
      "sql.execute",
  };
  return names;
}

// The whole name must match, apart from case: "createfilew" gives "CreateFileW", while "sql.conn"
// gives nothing.
std::optional<std::string> knownFaultPoint(const std::string& name) {
  for (const auto& known : knownFaultPoints())
    if (strcasecmp(known.c_str(), name.c_str()) == 0) return known;
  return std::nullopt;
}

}  // namespace kr::machine
