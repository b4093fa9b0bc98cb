// The C run time's 64-bit time functions, on the machine's clock and time zone.
#pragma once

#include <ctime>
#include <string>

#include "win32/Types.h"

extern "C" {
KRAPI __time64_t _time64(__time64_t* result);
// 0 on success, an errno value (EINVAL) for a time that cannot be broken down.
KRAPI int _localtime64_s(struct tm* fields, const __time64_t* time);
// -1 for fields that give no valid time.
KRAPI __time64_t _mktime64(struct tm* fields);
}

namespace kr::machine {
// Makes the process's local time follow the machine's zone ("time.zone", a TZ text).
KRAPI void applyTimeZone(const std::string& zone);
}  // namespace kr::machine
