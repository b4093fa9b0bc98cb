/*
 * Converts local calendar fields to seconds and back, leaving range checks to the C run time.
 */
#include "atl/Time.h"

namespace ATL {

CTime::CTime(int year, int month, int day, int hour, int minute, int second, int dst) noexcept {
  struct tm fields {};
  // Years count from 1900 and months from 0: March 2024 becomes 124 and 2.
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  fields.tm_isdst = dst;
  time_ = _mktime64(&fields);
}

CTime::CTime(const SYSTEMTIME& time, int dst) noexcept {
  // 1950 passes this test but gives -1, as it lies before 1970.
  if (time.wYear < 1900) {
    time_ = 0;
    return;
  }
  *this = CTime(time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond, dst);
}

struct tm* CTime::GetLocalTm(struct tm* fields) const noexcept {
  return fields && _localtime64_s(fields, &time_) == 0 ? fields : nullptr;
}

}  // namespace ATL
