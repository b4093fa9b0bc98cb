#include "win32/Time.h"

#include <cstring>
#include <string>

#include "crt/Time.h"
#include "crt/Utf.h"
#include "machine/Clock.h"
#include "machine/Faults.h"
#include "machine/Machine.h"

namespace {

SYSTEMTIME toSystemTime(const struct tm& fields, int milliseconds) {
  return SYSTEMTIME{static_cast<WORD>(fields.tm_year + 1900), static_cast<WORD>(fields.tm_mon + 1),
                    static_cast<WORD>(fields.tm_wday),        static_cast<WORD>(fields.tm_mday),
                    static_cast<WORD>(fields.tm_hour),        static_cast<WORD>(fields.tm_min),
                    static_cast<WORD>(fields.tm_sec),         static_cast<WORD>(milliseconds)};
}

const char16_t* const kMonths[] = {u"January", u"February", u"March",     u"April",   u"May",      u"June",
                                   u"July",    u"August",   u"September", u"October", u"November", u"December"};
const char16_t* const kDays[] = {u"Sunday", u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday"};

std::u16string number(int value, std::size_t digits) {
  std::u16string text = kr::fromUtf8(std::to_string(value));
  while (text.size() < digits) text.insert(text.begin(), u'0');
  return text;
}

// One run of a picture letter (d, M, y) as Windows' date pictures define it.
std::u16string field(char16_t letter, std::size_t run, const SYSTEMTIME& date) {
  switch (letter) {
    case u'd':
      if (run <= 2) return number(date.wDay, run);
      return run == 3 ? std::u16string(kDays[date.wDayOfWeek % 7]).substr(0, 3) : kDays[date.wDayOfWeek % 7];
    case u'M':
      if (run <= 2) return number(date.wMonth, run);
      return run == 3 ? std::u16string(kMonths[(date.wMonth + 11) % 12]).substr(0, 3)
                      : kMonths[(date.wMonth + 11) % 12];
    default:
      if (run <= 2) return number(date.wYear % 100, run == 1 ? 1 : 2);
      return number(date.wYear, 4);
  }
}

std::u16string formatDate(const std::u16string& picture, const SYSTEMTIME& date) {
  std::u16string out;
  for (std::size_t i = 0; i < picture.size();) {
    const char16_t c = picture[i];
    if (c == u'\'') {
      const auto end = picture.find(u'\'', i + 1);
      out += picture.substr(i + 1, (end == std::u16string::npos ? picture.size() : end) - i - 1);
      i = end == std::u16string::npos ? picture.size() : end + 1;
    } else if (c == u'd' || c == u'M' || c == u'y') {
      std::size_t run = 1;
      while (i + run < picture.size() && picture[i + run] == c) ++run;
      out += field(c, run, date);
      i += run;
    } else {
      out.push_back(c);
      ++i;
    }
  }
  return out;
}

}  // namespace

extern "C" {

void WINAPI Sleep(DWORD milliseconds) { kr::machine::sleepMilliseconds(milliseconds); }

DWORD WINAPI GetTickCount() { return static_cast<DWORD>(kr::machine::uptimeMilliseconds()); }

void WINAPI GetSystemTime(LPSYSTEMTIME time) {
  const auto now = kr::machine::nowMilliseconds();
  const std::time_t seconds = static_cast<std::time_t>(now / 1000);
  struct tm fields {};
  gmtime_r(&seconds, &fields);
  *time = toSystemTime(fields, static_cast<int>(now % 1000));
}

DWORD WINAPI GetTimeZoneInformation(LPTIME_ZONE_INFORMATION info) {
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return TIME_ZONE_ID_INVALID;
  }
  if (auto code = kr::machine::takeFault("GetTimeZoneInformation")) {
    SetLastError(static_cast<DWORD>(*code));
    return TIME_ZONE_ID_INVALID;
  }
  std::memset(info, 0, sizeof *info);
  const __time64_t now = _time64(nullptr);
  struct tm local {};
  _localtime64_s(&local, &now);
  // Bias is UTC minus local time, in minutes; in daylight saving time it includes the
  // daylight bias of one hour.
  const LONG offset = static_cast<LONG>(local.tm_gmtoff / 60);
  info->Bias = local.tm_isdst > 0 ? -(offset - 60) : -offset;
  info->DaylightBias = -60;
  const auto zone = kr::fromUtf8(local.tm_zone ? local.tm_zone : "");
  std::memcpy(local.tm_isdst > 0 ? info->DaylightName : info->StandardName, zone.c_str(),
              std::min<std::size_t>(zone.size(), 31) * sizeof(WCHAR));
  if (daylight == 0) return TIME_ZONE_ID_UNKNOWN;
  return local.tm_isdst > 0 ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD;
}

BOOL WINAPI TzSpecificLocalTimeToSystemTime(const TIME_ZONE_INFORMATION*, const SYSTEMTIME* local,
                                            LPSYSTEMTIME universal) {
  if (!local || !universal) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  struct tm fields {};
  fields.tm_year = local->wYear - 1900;
  fields.tm_mon = local->wMonth - 1;
  fields.tm_mday = local->wDay;
  fields.tm_hour = local->wHour;
  fields.tm_min = local->wMinute;
  fields.tm_sec = local->wSecond;
  fields.tm_isdst = -1;
  const __time64_t t = _mktime64(&fields);
  if (t == -1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::time_t seconds = static_cast<std::time_t>(t);
  struct tm utc {};
  gmtime_r(&seconds, &utc);
  *universal = toSystemTime(utc, local->wMilliseconds);
  return TRUE;
}

int WINAPI GetDateFormatW(LCID, DWORD flags, const SYSTEMTIME* date, LPCWSTR format, LPWSTR text, int size) {
  if (flags != 0 || size < 0 || (size > 0 && !text)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  SYSTEMTIME today;
  if (!date) {
    const __time64_t now = _time64(nullptr);
    struct tm local {};
    _localtime64_s(&local, &now);
    today = toSystemTime(local, 0);
    date = &today;
  }
  const auto picture =
      format ? std::u16string(format)
             : kr::fromUtf8(kr::machine::Machine::current().fact("locale.short_date").value_or("M/d/yyyy"));
  const auto result = formatDate(picture, *date);
  const int needed = static_cast<int>(result.size() + 1);
  if (size == 0) return needed;
  if (size < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(text, result.c_str(), needed * sizeof(WCHAR));
  return needed;
}

}  // extern "C"
