// The SQL functions and the collation that translated statements call on an embedded
// instance's connection: T-SQL's operators and conversions, its LIKE, UPPER, LOWER and LEN,
// the server's clock, and the default collation. Their errors carry SQL Server's numbers.
#pragma once

#include <sqlite3.h>

#include <optional>
#include <string>

#include "sqlkit/SQLAPI.h"

namespace kr::sqlkit {

// Returns SQLite's code of the first registration that failed, SQLITE_OK when all succeeded.
int registerTsqlFunctions(sqlite3* db);

// The SQL Server error that one of these functions raised, read back from SQLite's
// message; none for any other message.
std::optional<SAException> raisedError(const std::string& message);

}  // namespace kr::sqlkit
