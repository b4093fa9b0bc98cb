// A connection string of the kit taken apart: "[np:|tcp:|lpc:]server[\instance][,port]@db",
// or for named pipes "np:\\server\pipe\[MSSQL$instance\]sql\query@db".
#pragma once

#include <optional>
#include <string>

#include "win32/Types.h"

namespace kr::sqlkit {

enum class Protocol { Unspecified, NamedPipes, Tcp, SharedMemory };

struct ServerAddress {
  Protocol protocol = Protocol::Unspecified;
  std::string server;
  std::string instance;  // empty for the default instance
  std::optional<int> port;
  std::string database;  // empty for the login's default database
  // A named-pipe path that names no instance pipe of SQL Server.
  bool unknownPipe = false;
};

// Throws SAException for a text that is not a connection string.
KRAPI ServerAddress parseServerAddress(const std::u16string& dbString);
const char* protocolName(Protocol protocol);

}  // namespace kr::sqlkit
