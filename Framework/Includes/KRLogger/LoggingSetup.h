// The process-wide logging set-up: where the log file lies, POCO's chain on the root
// logger (rotating file channel behind a pattern formatter), and the framework log level
// kept in the product key's "LogLevel".
#pragma once

#include <cstdint>
#include <string>

#include "KRLogger/LogLocation.h"

// Framework log levels as "LogLevel" stores them; any other number counts as debug.
enum FrameworkLogLevel : std::int32_t {
  kLogLevelFatal = 0,
  kLogLevelError = 1,
  kLogLevelDebug = 2,
  kLogLevelTrace = 3,
};

inline constexpr const char* kBannerPattern = "\r\n %t %Y-%m-%d %H:%M:%S \r\n";
inline constexpr const char* kRegularPattern = "%Y-%m-%d %H:%M:%S - %p: < %s > : %t ";

// Builds the chain, writes the banner and applies "LogLevel": the first call of the
// process does it, every later call returns at once. Reports nothing.
void InitializeLogging();
// Makes level the current one, writes it to "LogLevel" and gives the root logger its
// POCO priority; without force, a level equal to the current one changes nothing.
void SetLogLevel(std::int32_t level, bool force);
// The current framework level (kLogLevelDebug until the set-up has read "LogLevel").
std::int32_t CurrentLogLevel();
