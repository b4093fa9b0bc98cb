/*
 * Reads the machine's clock once per call, so the calendar fields and the fraction describe the
 * same instant. Whole seconds are broken down as local time or UTC, and format adds the
 * milliseconds left over.
 */
#include "sqlkit/ServerClock.h"

#include <cstdio>
#include <ctime>

#include "crt/Time.h"
#include "machine/Clock.h"

namespace kr::sqlkit {

namespace {

std::string format(const struct tm& t, std::int64_t ms) {
  char buffer[96];
  // struct tm counts years from 1900 and months from 0: 119 and 4 print as 2019-05.
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec, static_cast<int>(ms % 1000));
  return buffer;
}

}  // namespace

std::string serverLocalNow() {
  const std::int64_t ms = machine::nowMilliseconds();
  const __time64_t seconds = ms / 1000;
  struct tm t {};
  _localtime64_s(&t, &seconds);
  return format(t, ms);
}

std::string serverUtcNow() {
  const std::int64_t ms = machine::nowMilliseconds();
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  struct tm t {};
  gmtime_r(&seconds, &t);
  return format(t, ms);
}

}  // namespace kr::sqlkit
