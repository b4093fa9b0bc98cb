// The product database as the product's own database set-up leaves it on an embedded
// instance: the tables that the setup library reads and writes (_DB_STATS, Services,
// AdminNotifications) and the one _DB_STATS row with the database's signature.
#pragma once

#include <string>

#include "win32/Types.h"

namespace kr::sqlkit {

inline constexpr int kDefaultProductSchemaVersion = 1;

// Creates the database on the instance with the product's tables; the signature is a
// new random text and its hash is left empty (the first connect of the setup fills it).
// Throws std::runtime_error when the instance is missing or the database exists.
KRAPI void createProductDatabase(const std::string& instance, const std::string& database,
                                 int schemaVersion = kDefaultProductSchemaVersion);

}  // namespace kr::sqlkit
