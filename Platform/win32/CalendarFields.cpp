/*
 * Turns calendar fields into a count of days or seconds and back by integer arithmetic alone. Both
 * directions count years from 1 March, so that the leap day falls at the end, and work within
 * 400-year eras of 146097 days. The offset 719468 moves day 0 from 0000-03-01 to 1970-01-01.
 */
#include "win32/CalendarFields.h"

namespace kr::win32 {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// Rounds down where / rounds toward zero, so times before 1970 land in the right day: floorDiv(-1,
// 86400) is -1, not 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

bool isLeap(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

}  // namespace

std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  year -= month <= 2;
  const std::int64_t era = floorDiv(year, 400);
  const std::int64_t yearOfEra = year - era * 400;
  // Months count from March as 0, so January is month 10 and starts at day (153 * 10 + 2) / 5 =
  // 306.
  const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

unsigned daysInMonth(std::int64_t year, unsigned month) {
  static constexpr unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeap(year) ? 29 : days[(month - 1) % 12];
}

// Adding 7 after the first remainder keeps the result from going negative before 1970: day -5
// gives 6, a Saturday.
unsigned weekday(std::int64_t daysSinceEpoch) {
  // 1970-01-01 was a Thursday.
  return static_cast<unsigned>(((daysSinceEpoch + 4) % 7 + 7) % 7);
}

bool isValidSystemTime(const SYSTEMTIME& time) {
  return time.wYear >= 1601 && time.wYear <= 30827 && time.wMonth >= 1 && time.wMonth <= 12 && time.wDay >= 1 &&
         time.wDay <= daysInMonth(time.wYear, time.wMonth) && time.wHour < 24 && time.wMinute < 60 &&
         time.wSecond < 60 && time.wMilliseconds < 1000;
}

std::int64_t secondsOf(const SYSTEMTIME& time) {
  return daysFromCivil(time.wYear, time.wMonth, time.wDay) * kSecondsPerDay + time.wHour * 3600 + time.wMinute * 60 +
         time.wSecond;
}

SYSTEMTIME systemTimeOf(std::int64_t seconds, WORD milliseconds) {
  const std::int64_t days = floorDiv(seconds, kSecondsPerDay);
  const std::int64_t rest = seconds - days * kSecondsPerDay;
  const std::int64_t z = days + 719468;
  const std::int64_t era = floorDiv(z, 146097);
  const std::int64_t dayOfEra = z - era * 146097;
  // Takes the leap days out before dividing, so the last day of a leap year stays in that year.
  const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t mp = (5 * dayOfYear + 2) / 153;
  const auto day = static_cast<WORD>(dayOfYear - (153 * mp + 2) / 5 + 1);
  const auto month = static_cast<WORD>(mp < 10 ? mp + 3 : mp - 9);
  const auto year = static_cast<WORD>(yearOfEra + era * 400 + (month <= 2));
  return SYSTEMTIME{year,
                    month,
                    static_cast<WORD>(weekday(days)),
                    day,
                    static_cast<WORD>(rest / 3600),
                    static_cast<WORD>(rest / 60 % 60),
                    static_cast<WORD>(rest % 60),
                    milliseconds};
}

}  // namespace kr::win32
