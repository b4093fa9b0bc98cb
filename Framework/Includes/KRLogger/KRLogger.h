// The product's logger: one object per area of the product (its channel), bound on its
// first operation to the POCO logger of that name, after the process-wide logging set-up.
#pragma once

#include <cstdarg>
#include <string>

#include "KRLogger/IKRLogger.h"

namespace Poco {
class Logger;
}

class KRLogger : public IKRLogger {
 public:
  // Stores the channel name only: no POCO call, no registry, no file.
  explicit KRLogger(std::string channelName);
  virtual ~KRLogger() = default;
  KRLogger(const KRLogger&) = delete;
  KRLogger& operator=(const KRLogger&) = delete;

  KR_PRINTF_FORMAT(2, 3) void Trace(const char* format, ...) override;
  KR_PRINTF_FORMAT(2, 3) void Error(const char* format, ...) override;
  KR_PRINTF_FORMAT(2, 3) void Fatal(const char* format, ...) override;
  KR_PRINTF_FORMAT(2, 3) void Debug(const char* format, ...) override;
  void Debug(const char16_t* format, ...) override;
  void Fatal(const char16_t* format, ...) override;
  void Error(const char16_t* format, ...) override;
  void Trace(const char16_t* format, ...) override;

  // Write a text that is already formatted, at trace or debug priority.
  void TraceText(const std::string& text);
  void DebugText(const std::string& text);

 private:
  void EnsureBound();
  void Bind(std::string channelName);
  bool Admits(int priority) const;
  void LogNarrow(int priority, const char* format, va_list args);
  void LogWide(int priority, const char16_t* format, va_list args);
  void WriteText(int priority, const std::string& text);

  Poco::Logger* logger_ = nullptr;
  std::string channelName_;
  bool bound_ = false;
};
