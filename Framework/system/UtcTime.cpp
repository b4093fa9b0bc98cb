/*
 * Breaks a CTime into local calendar fields, from which Windows computes the UTC reading or the
 * user's date text.
 */
#include "system/UtcTime.h"

#include "win32/Time.h"

namespace {

bool LocalSystemTime(CTime time, SYSTEMTIME& fields) {
  struct tm local {};
  if (!time.GetLocalTm(&local)) return false;
  // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
  fields = SYSTEMTIME{static_cast<WORD>(local.tm_year + 1900), static_cast<WORD>(local.tm_mon + 1),
                      static_cast<WORD>(local.tm_wday),        static_cast<WORD>(local.tm_mday),
                      static_cast<WORD>(local.tm_hour),        static_cast<WORD>(local.tm_min),
                      static_cast<WORD>(local.tm_sec),         0};
  return true;
}

}  // namespace

CTime GetUtcNow() {
  const CTime now(_time64(nullptr));
  TIME_ZONE_INFORMATION zone;
  if (now.GetTime() == -1 || GetTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID) return now;
  SYSTEMTIME local;
  if (!LocalSystemTime(now, local)) return now;
  SYSTEMTIME utc = local;
  TzSpecificLocalTimeToSystemTime(&zone, &local, &utc);
  // The UTC fields are read back as local time: at UTC+2, 14:00 becomes 12:00, so the result lies
  // two hours before now and must not be compared with unshifted times.
  return CTime(utc, -1);
}

std::u16string FormatDateForDisplay(CTime time) {
  if (time.GetTime() == 0) return u"(null)";
  WCHAR text[256] = {};
  SYSTEMTIME fields;
  // A time the run time cannot break down formats as nothing: the blank alone.
  if (LocalSystemTime(time, fields)) GetDateFormatW(LOCALE_USER_DEFAULT, 0, &fields, nullptr, text, 256);
  return std::u16string(text) + u" ";
}
