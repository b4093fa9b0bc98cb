// The machine's time zone (the TZ text of "time.zone") as Windows describes a zone: a
// bias from UTC and, for a zone with daylight saving time, the yearly rule of its change.
#include <cstring>
#include <string>
#include <utility>

#include "crt/Time.h"
#include "crt/Utf.h"
#include "machine/Faults.h"
#include "win32/CalendarFields.h"
#include "win32/Time.h"

namespace {

using kr::win32::daysFromCivil;
using kr::win32::daysInMonth;
using kr::win32::systemTimeOf;
using kr::win32::weekday;

struct LocalReading {
  long offset;  // seconds east of UTC
  bool daylight;
  std::string zoneName;
};

LocalReading readingAt(std::int64_t t) {
  struct tm fields {};
  const __time64_t time = t;
  if (_localtime64_s(&fields, &time) != 0) return {0, false, "UTC"};
  return {fields.tm_gmtoff, fields.tm_isdst > 0, fields.tm_zone ? fields.tm_zone : ""};
}

// The first second at which the zone's daylight flag differs from its flag at from.
std::int64_t changeBetween(std::int64_t from, std::int64_t to) {
  const bool before = readingAt(from).daylight;
  while (to - from > 1) {
    const std::int64_t middle = from + (to - from) / 2;
    (readingAt(middle).daylight == before ? from : to) = middle;
  }
  return to;
}

// A yearly change as Windows writes it: month, day of the week, its occurrence in the
// month (5 for the last) and the local time of day before the change.
SYSTEMTIME ruleOf(std::int64_t change, long offsetBefore) {
  SYSTEMTIME rule = systemTimeOf(change + offsetBefore);
  const unsigned day = rule.wDay;
  const auto occurrence = static_cast<WORD>(day + 7 > daysInMonth(rule.wYear, rule.wMonth) ? 5 : (day - 1) / 7 + 1);
  rule.wYear = 0;
  rule.wDay = occurrence;
  return rule;
}

void copyName(WCHAR (&to)[32], const std::string& name) {
  const auto wide = kr::fromUtf8(name);
  std::memcpy(to, wide.data(), std::min<std::size_t>(wide.size(), 31) * sizeof(WCHAR));
}

// The zone in the year of now: its standard offset and, when it has one, its daylight
// offset and the two changes of the year.
DWORD describeZone(std::int64_t now, TIME_ZONE_INFORMATION& info) {
  std::memset(&info, 0, sizeof info);
  const LocalReading current = readingAt(now);
  const WORD year = systemTimeOf(now + current.offset).wYear;
  const std::int64_t yearStart = daysFromCivil(year, 1, 1) * 86400;
  const std::int64_t yearEnd = daysFromCivil(year + 1, 1, 1) * 86400;
  std::int64_t toDaylight = 0;
  std::int64_t toStandard = 0;
  LocalReading standard = current;
  LocalReading daylight = current;
  LocalReading a = readingAt(yearStart);
  for (std::int64_t day = yearStart; day < yearEnd; day += 86400) {
    LocalReading b = readingAt(day + 86400);
    (a.daylight ? daylight : standard) = a;
    if (a.daylight != b.daylight) (b.daylight ? toDaylight : toStandard) = changeBetween(day, day + 86400);
    a = std::move(b);
  }
  info.Bias = static_cast<LONG>(-standard.offset / 60);
  copyName(info.StandardName, standard.zoneName);
  if (!toDaylight || !toStandard || standard.daylight) return TIME_ZONE_ID_UNKNOWN;
  info.DaylightBias = static_cast<LONG>(-(daylight.offset - standard.offset) / 60);
  copyName(info.DaylightName, daylight.zoneName);
  info.DaylightDate = ruleOf(toDaylight, standard.offset);
  info.StandardDate = ruleOf(toStandard, daylight.offset);
  return current.daylight ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD;
}

// The local time of day, in seconds since 1970 read as UTC, at which a yearly rule (or an
// absolute date, when it names a year) changes the clock in the given year.
std::int64_t changeInYear(const SYSTEMTIME& rule, WORD year) {
  unsigned day = rule.wDay;
  if (rule.wYear == 0) {
    const unsigned first = weekday(daysFromCivil(year, rule.wMonth, 1));
    day = 1 + (rule.wDayOfWeek + 7 - first) % 7 + (rule.wDay - 1) * 7u;
    while (day > daysInMonth(year, rule.wMonth)) day -= 7;
  }
  return daysFromCivil(year, rule.wMonth, day) * 86400 + rule.wHour * 3600 + rule.wMinute * 60 + rule.wSecond;
}

bool inDaylightTime(const TIME_ZONE_INFORMATION& info, const SYSTEMTIME& local) {
  if (info.DaylightDate.wMonth == 0 || info.StandardDate.wMonth == 0) return false;
  const std::int64_t at = kr::win32::secondsOf(local);
  const std::int64_t starts = changeInYear(info.DaylightDate, local.wYear);
  const std::int64_t ends = changeInYear(info.StandardDate, local.wYear);
  // South of the equator the daylight time of a year spans its turn.
  return starts < ends ? at >= starts && at < ends : at >= starts || at < ends;
}

}  // namespace

extern "C" {

DWORD WINAPI GetTimeZoneInformation(LPTIME_ZONE_INFORMATION info) {
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return TIME_ZONE_ID_INVALID;
  }
  try {
    if (auto code = kr::machine::takeFault("GetTimeZoneInformation")) {
      SetLastError(static_cast<DWORD>(*code));
      return TIME_ZONE_ID_INVALID;
    }
    return describeZone(_time64(nullptr), *info);
  } catch (const std::exception&) {
    SetLastError(ERROR_GEN_FAILURE);
    return TIME_ZONE_ID_INVALID;
  }
}

BOOL WINAPI TzSpecificLocalTimeToSystemTime(const TIME_ZONE_INFORMATION* info, const SYSTEMTIME* local,
                                            LPSYSTEMTIME universal) {
  if (!local || !universal || !kr::win32::isValidSystemTime(*local)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  TIME_ZONE_INFORMATION active;
  if (!info) {
    if (GetTimeZoneInformation(&active) == TIME_ZONE_ID_INVALID) return FALSE;
    info = &active;
  }
  const LONG bias = info->Bias + (inDaylightTime(*info, *local) ? info->DaylightBias : info->StandardBias);
  *universal = systemTimeOf(kr::win32::secondsOf(*local) + bias * 60, local->wMilliseconds);
  return TRUE;
}

}  // extern "C"
