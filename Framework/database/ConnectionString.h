// The kit's connection string for a server, an optional instance and a database over one
// network protocol.
#pragma once

#include <string>

#include "database/ConnectionProtocol.h"

namespace Database {

std::u16string BuildConnectionString(ConnectionProtocol protocol, const std::u16string& server,
                                     const std::u16string& instance, const std::u16string& database);

}  // namespace Database
