/*
 * Implements the date-time value on a struct tm and a separate fraction, without the C library's
 * time zone functions. The constructors pass their fields through normalised, which turns them
 * into days and seconds since 1970 and back, so that out-of-range fields carry over. Conversion to
 * and from OLE dates uses the same day count, shifted to the 1899 epoch.
 */
#include <cmath>

#include "sqlkit/DateText.h"
#include "sqlkit/SQLAPI.h"

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
// Days from 1970-01-01 to the OLE automation epoch 1899-12-30.
constexpr std::int64_t kOleEpochDays = -25569;

// Days since 1970-01-01 of a proleptic Gregorian date (month 1-12).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day at the end; January and February belong
  // to the year before.
  y -= m <= 2;
  // Rounds down for negative years too, so yoe stays between 0 and 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // The term with 153 gives the days before a month counted from March: for April it is (153 + 2)
  // / 5 = 31.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years have 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01. For
  // 1970-01-01 itself, 4 * 146097 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of daysFromCivil. It sets only year, month and day; normalised fills in the rest.
struct tm civilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  struct tm t {};
  t.tm_year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2)) - 1900;
  t.tm_mon = static_cast<int>(m) - 1;
  t.tm_mday = static_cast<int>(d);
  return t;
}

// Normalises the fields (a 61st second, a 13th month …) and fills in the week and year day.
struct tm normalised(const struct tm& in) {
  const std::int64_t months = static_cast<std::int64_t>(in.tm_year) * 12 + in.tm_mon;
  // Rounds down, so month -1 counted from January 1900 gives December 1899. The month is settled
  // first because the length of the months decides where surplus days lead.
  const std::int64_t year = 1900 + (months >= 0 ? months / 12 : (months - 11) / 12);
  const auto month = static_cast<unsigned>(months - (year - 1900) * 12);
  const std::int64_t seconds = (daysFromCivil(year, month + 1, 1) + in.tm_mday - 1) * kSecondsPerDay +
                               static_cast<std::int64_t>(in.tm_hour) * 3600 + in.tm_min * 60 + in.tm_sec;
  // Rounds down as well: second -1 falls on day -1 with a rest of 86399, which is 23:59:59.
  std::int64_t days = seconds >= 0 ? seconds / kSecondsPerDay : (seconds - kSecondsPerDay + 1) / kSecondsPerDay;
  const std::int64_t rest = seconds - days * kSecondsPerDay;
  struct tm t = civilFromDays(days);
  t.tm_hour = static_cast<int>(rest / 3600);
  t.tm_min = static_cast<int>(rest / 60 % 60);
  t.tm_sec = static_cast<int>(rest % 60);
  // days % 7 can be as low as -6, and adding 11 keeps the sum positive. Day 0 gives 11 % 7 = 4,
  // Thursday.
  t.tm_wday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  t.tm_yday = static_cast<int>(days - daysFromCivil(1900 + t.tm_year, 1, 1));
  t.tm_isdst = -1;
  return t;
}

}  // namespace

// The zero date of the class library, worked out once: every field and parameter starts with it.
SADateTime::SADateTime() {
  static const struct tm zero = SADateTime(1899, 12, 30, 0, 0, 0).tm_;
  tm_ = zero;
}

SADateTime::SADateTime(const struct tm& time) : tm_(normalised(time)) {}

SADateTime::SADateTime(int year, int month, int day, int hour, int minute, int second) {
  struct tm t {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  tm_ = normalised(t);
}

// For -1.25 the day is -1 and the time a quarter of a day, which gives 1899-12-29 06:00.
SADateTime::SADateTime(double oleDate) {
  // The integer part counts days; the fraction is the time of day, also before the epoch.
  const double days = std::trunc(oleDate);
  const double dayFraction = std::fabs(oleDate - days);
  auto milliseconds = static_cast<std::int64_t>(std::llround(dayFraction * kSecondsPerDay * 1000));
  struct tm t = civilFromDays(static_cast<std::int64_t>(days) + kOleEpochDays);
  // The whole time of day goes in as seconds and normalised spreads it. If rounding reaches 86400
  // seconds, the date moves on by a day.
  t.tm_sec = static_cast<int>(milliseconds / 1000);
  tm_ = normalised(t);
  fraction_ = static_cast<unsigned>(milliseconds % 1000) * 1000000u;
}

SADateTime::operator double() const {
  const auto days = static_cast<double>(daysFromCivil(1900 + tm_.tm_year, tm_.tm_mon + 1, tm_.tm_mday) - kOleEpochDays);
  const double time = (tm_.tm_hour * 3600 + tm_.tm_min * 60 + tm_.tm_sec + fraction_ / 1e9) / kSecondsPerDay;
  // Before the epoch the time is subtracted, to match the constructor: 1899-12-29 06:00 gives -1 -
  // 0.25 = -1.25.
  return days >= 0 ? days + time : days - time;
}

SADateTime::operator struct tm() const { return tm_; }

int SADateTime::GetYear() const { return tm_.tm_year + 1900; }
int SADateTime::GetMonth() const { return tm_.tm_mon + 1; }
int SADateTime::GetDay() const { return tm_.tm_mday; }
int SADateTime::GetHour() const { return tm_.tm_hour; }
int SADateTime::GetMinute() const { return tm_.tm_min; }
int SADateTime::GetSecond() const { return tm_.tm_sec; }
