/*
 * Turns printf-style calls into entries on a POCO logger. The variadic methods hand their
 * arguments to a narrow or a wide path, which binds the object on first use, checks the level,
 * formats the message and passes the text to WriteLogEntry. Text that is already formatted skips
 * straight to the last step.
 */
#include "KRLogger/KRLogger.h"

#include <Poco/Logger.h>
#include <Poco/Message.h>

#include <utility>

#include "KRLogger/FormatBuffer.h"
#include "KRLogger/LogEntry.h"
#include "KRLogger/LoggingSetup.h"
#include "system/Utf8.h"

namespace {

constexpr int kTrace = Poco::Message::PRIO_TRACE;
constexpr int kDebug = Poco::Message::PRIO_DEBUG;
constexpr int kError = Poco::Message::PRIO_ERROR;
constexpr int kFatal = Poco::Message::PRIO_FATAL;

}  // namespace

// A macro, because va_start must run in the variadic function itself and name its last fixed
// parameter.
#define KR_LOG_VARIADIC(log, priority, format) \
  va_list args;                                \
  va_start(args, format);                      \
  log(priority, format, args);                 \
  va_end(args)

KRLogger::KRLogger(std::string channelName) : channelName_(std::move(channelName)) {}

void KRLogger::Trace(const char* format, ...) { KR_LOG_VARIADIC(LogNarrow, kTrace, format); }
void KRLogger::Error(const char* format, ...) { KR_LOG_VARIADIC(LogNarrow, kError, format); }
void KRLogger::Fatal(const char* format, ...) { KR_LOG_VARIADIC(LogNarrow, kFatal, format); }
void KRLogger::Debug(const char* format, ...) { KR_LOG_VARIADIC(LogNarrow, kDebug, format); }
void KRLogger::Debug(const char16_t* format, ...) { KR_LOG_VARIADIC(LogWide, kDebug, format); }
void KRLogger::Fatal(const char16_t* format, ...) { KR_LOG_VARIADIC(LogWide, kFatal, format); }
void KRLogger::Error(const char16_t* format, ...) { KR_LOG_VARIADIC(LogWide, kError, format); }
void KRLogger::Trace(const char16_t* format, ...) { KR_LOG_VARIADIC(LogWide, kTrace, format); }

void KRLogger::TraceText(const std::string& text) { WriteText(kTrace, text); }
void KRLogger::DebugText(const std::string& text) { WriteText(kDebug, text); }

void KRLogger::EnsureBound() {
  if (bound_) return;
  // Must come before Bind: a POCO logger takes the root's channel and level when it is created, so
  // one created earlier would miss the chain.
  InitializeLogging();
  Bind(channelName_);
  bound_ = true;
}

// An empty name binds to POCO's root logger; any other to the POCO logger of that exact
// name, which POCO creates on first request with the root logger's channel and level.
void KRLogger::Bind(std::string channelName) {
  channelName_ = std::move(channelName);
  logger_ = channelName_.empty() ? &Poco::Logger::root() : &Poco::Logger::get(channelName_);
}

// In POCO a lower number is more severe: a logger at debug (7) admits error (3) and refuses trace
// (8).
bool KRLogger::Admits(int priority) const { return logger_->getLevel() >= priority; }

void KRLogger::LogNarrow(int priority, const char* format, va_list args) {
  EnsureBound();
  // Tested before formatting, so that a refused entry costs no buffer.
  if (!Admits(priority)) return;
  if (const auto text = FormatNarrow(format, args)) WriteText(priority, *text);
}

void KRLogger::LogWide(int priority, const char16_t* format, va_list args) {
  EnsureBound();
  if (!Admits(priority)) return;
  if (const auto text = FormatWide(format, args)) WriteText(priority, ToUtf8(*text));
}

void KRLogger::WriteText(int priority, const std::string& text) {
  // TraceText and DebugText arrive here unbound, and logger_ is null until the binding.
  EnsureBound();
  WriteLogEntry(*logger_, text, priority);
}
