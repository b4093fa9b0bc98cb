// The time as an instance reports it (GETDATE, creation dates): the machine's clock.
#pragma once

#include <string>

namespace kr::sqlkit {

// "YYYY-MM-DD HH:MM:SS.mmm" in the machine's local time, and in UTC.
std::string serverLocalNow();
std::string serverUtcNow();

}  // namespace kr::sqlkit
