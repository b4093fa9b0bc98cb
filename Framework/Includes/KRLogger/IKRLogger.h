// The interface of the product's loggers: printf-style messages at four severities,
// each with a narrow (8-bit) and a wide (UTF-16) format.
#pragma once

#define KR_PRINTF_FORMAT(formatAt, firstArgumentAt) __attribute__((format(printf, formatAt, firstArgumentAt)))

class IKRLogger {
 public:
  KR_PRINTF_FORMAT(2, 3) virtual void Trace(const char* format, ...) = 0;
  KR_PRINTF_FORMAT(2, 3) virtual void Error(const char* format, ...) = 0;
  KR_PRINTF_FORMAT(2, 3) virtual void Fatal(const char* format, ...) = 0;
  KR_PRINTF_FORMAT(2, 3) virtual void Debug(const char* format, ...) = 0;
  virtual void Debug(const char16_t* format, ...) = 0;
  virtual void Fatal(const char16_t* format, ...) = 0;
  virtual void Error(const char16_t* format, ...) = 0;
  virtual void Trace(const char16_t* format, ...) = 0;

 protected:
  // Loggers are not deleted through the interface.
  ~IKRLogger() = default;
};
