// The kit's text form of a date-time ("2019-05-06 13:14:15", ".123" when there are
// milliseconds) and the forms it reads back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "sqlkit/SQLAPI.h"

namespace kr::sqlkit {

std::string formatDateTime(const SADateTime& value);
// The form the embedded instances store, always with milliseconds, so that stored dates
// compare as texts in the order of time ("… 12:00:00.000" as GETDATE gives it).
std::string formatStoredDateTime(const SADateTime& value);
// "YYYY-MM-DD", optionally followed by ' ' or 'T' and "HH:MM[:SS[.fraction]]".
std::optional<SADateTime> parseDateTime(std::string_view text);

}  // namespace kr::sqlkit
