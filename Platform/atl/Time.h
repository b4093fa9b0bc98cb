// The class library's time: a signed 64-bit count of seconds since 1970-01-01 UTC,
// read and built through the C run time's local time.
#pragma once

#include "crt/Time.h"
#include "win32/Types.h"

namespace ATL {

class KRAPI CTime {
 public:
  CTime() noexcept = default;
  CTime(__time64_t time) noexcept : time_(time) {}
  // Local calendar fields; dst -1 lets the run time decide. Invalid fields give -1.
  CTime(int year, int month, int day, int hour, int minute, int second, int dst = -1) noexcept;
  // A year below 1900 gives 0; otherwise as the field constructor.
  CTime(const SYSTEMTIME& time, int dst = -1) noexcept;

  static CTime GetCurrentTime() noexcept { return CTime(_time64(nullptr)); }
  __time64_t GetTime() const noexcept { return time_; }
  // The local breakdown, or null when the run time cannot break the time down.
  struct tm* GetLocalTm(struct tm* fields) const noexcept;

  bool operator==(const CTime&) const = default;

 private:
  __time64_t time_ = 0;
};

}  // namespace ATL

using ATL::CTime;
