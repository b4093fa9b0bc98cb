// Time, time zone and date formatting on the machine's clock, zone and user locale.
#pragma once

#include "win32/Errors.h"
#include "win32/Types.h"

struct TIME_ZONE_INFORMATION {
  LONG Bias;
  WCHAR StandardName[32];
  SYSTEMTIME StandardDate;
  LONG StandardBias;
  WCHAR DaylightName[32];
  SYSTEMTIME DaylightDate;
  LONG DaylightBias;
};
using LPTIME_ZONE_INFORMATION = TIME_ZONE_INFORMATION*;

constexpr DWORD TIME_ZONE_ID_UNKNOWN = 0;
constexpr DWORD TIME_ZONE_ID_STANDARD = 1;
constexpr DWORD TIME_ZONE_ID_DAYLIGHT = 2;
constexpr DWORD TIME_ZONE_ID_INVALID = 0xFFFFFFFF;

using LCID = DWORD;
constexpr LCID LOCALE_USER_DEFAULT = 0x400;

extern "C" {
KRAPI void WINAPI Sleep(DWORD milliseconds);
KRAPI DWORD WINAPI GetTickCount();
KRAPI void WINAPI GetSystemTime(LPSYSTEMTIME time);
KRAPI DWORD WINAPI GetTimeZoneInformation(LPTIME_ZONE_INFORMATION info);
// Converts with the machine's zone rules (the zone that GetTimeZoneInformation describes).
KRAPI BOOL WINAPI TzSpecificLocalTimeToSystemTime(const TIME_ZONE_INFORMATION* info, const SYSTEMTIME* local,
                                                  LPSYSTEMTIME universal);
// Formats with the user's short date picture ("locale.short_date", default "M/d/yyyy").
KRAPI int WINAPI GetDateFormatW(LCID locale, DWORD flags, const SYSTEMTIME* date, LPCWSTR format, LPWSTR text,
                                int size);
}
