// What a table column of a T-SQL type may hold, kept by SQLite CHECK constraints (built-in
// functions only, so that the database files stay readable with the sqlite3 shell), and
// the SQL Server error of a value that breaks one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "sqlkit/SQLAPI.h"
#include "sqlkit/TsqlTypes.h"

namespace kr::sqlkit {

// The constraints to add to the definition of column, each starting with a blank.
std::u16string storageChecks(std::u16string_view column, const TsqlType& type);
// The error for SQLite's "CHECK constraint failed: …" of one of these constraints.
std::optional<SAException> storageError(const std::string& message);

}  // namespace kr::sqlkit
