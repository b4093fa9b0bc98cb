// SYSTEMTIME calendar arithmetic in the proleptic Gregorian calendar, without the C run
// time's zone: what the time calls share.
#pragma once

#include <cstdint>

#include "win32/Types.h"

namespace kr::win32 {

// Days since 1970-01-01 of a calendar date.
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day);
unsigned daysInMonth(std::int64_t year, unsigned month);
// 0 for Sunday.
unsigned weekday(std::int64_t daysSinceEpoch);
// True for a date and time of day that exist (the day of the week is not looked at).
bool isValidSystemTime(const SYSTEMTIME& time);
// Seconds since 1970-01-01 of the fields, read as they stand (no zone applied).
std::int64_t secondsOf(const SYSTEMTIME& time);
// The fields of a count of seconds since 1970-01-01, with the day of the week.
SYSTEMTIME systemTimeOf(std::int64_t seconds, WORD milliseconds = 0);

}  // namespace kr::win32
