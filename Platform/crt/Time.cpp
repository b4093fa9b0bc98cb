/*
 * Reads the machine's clock and converts times through the host's C library. The conversions and
 * the change of zone share one mutex, because the zone is state of the whole process.
 */
#include "crt/Time.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>

#include "machine/Clock.h"

namespace {
std::mutex& zoneMutex() {
  static std::mutex m;
  return m;
}
}  // namespace

extern "C" {

__time64_t _time64(__time64_t* result) {
  const __time64_t now = kr::machine::nowMilliseconds() / 1000;
  if (result) *result = now;
  return now;
}

int _localtime64_s(struct tm* fields, const __time64_t* time) {
  if (!fields || !time) return EINVAL;
  // The Windows run time breaks down times from 1970 to the end of 3000 only.
  if (*time < 0 || *time > 32535215999LL) return EINVAL;
  const std::time_t t = static_cast<std::time_t>(*time);
  std::lock_guard lock(zoneMutex());
  return localtime_r(&t, fields) ? 0 : EINVAL;
}

__time64_t _mktime64(struct tm* fields) {
  std::lock_guard lock(zoneMutex());
  // mktime also normalises the caller's fields in place.
  const std::time_t t = std::mktime(fields);
  // A failure of mktime, -1, falls under this test too.
  if (t < 0 || t > 32535215999LL) return -1;
  return static_cast<__time64_t>(t);
}

}  // extern "C"

namespace kr::machine {

void applyTimeZone(const std::string& zone) {
  std::lock_guard lock(zoneMutex());
  setenv("TZ", zone.empty() ? "UTC0" : zone.c_str(), 1);
  // Makes the new TZ take effect before the lock is released.
  tzset();
}

}  // namespace kr::machine
