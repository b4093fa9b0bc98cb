// The process-wide logging set-up: where the log file lies, POCO's chain on the root
// logger (rotating file channel behind a pattern formatter), and the framework log level
// kept in the product key's "LogLevel".
#pragma once

#include <cstdint>
#include <string>

// Framework log levels as "LogLevel" stores them; any other number counts as debug.
enum FrameworkLogLevel : std::int32_t {
  kLogLevelFatal = 0,
  kLogLevelError = 1,
  kLogLevelDebug = 2,
  kLogLevelTrace = 3,
};

inline constexpr const char* kBannerPattern = "\r\n %t %Y-%m-%d %H:%M:%S \r\n";
inline constexpr const char* kRegularPattern = "%Y-%m-%d %H:%M:%S - %p: < %s > : %t ";
inline constexpr const char16_t* kLogFileName = u"KRLogging.log";

// The folder of the host process's executable, without the closing '\'; empty when its
// path has no '\'.
std::u16string GetModuleDirectory();
// The log folder, ending with '\': "LogLocation" of the product key, else "Logs" beside
// the host executable.
std::u16string GetLogLocation();
// The log file's path, after creating the log folder's last level when it is absent; the
// bare file name (in the current directory) when the folder cannot be created.
std::u16string GetLogFilePath();
// Builds the chain, writes the banner and applies "LogLevel": the first call of the
// process does it, every later call returns at once. Reports nothing.
void InitializeLogging();
// Makes level the current one, writes it to "LogLevel" and gives the root logger its
// POCO priority; without force, a level equal to the current one changes nothing.
void SetLogLevel(std::int32_t level, bool force);
// The current framework level (kLogLevelDebug until the set-up has read "LogLevel").
std::int32_t CurrentLogLevel();
