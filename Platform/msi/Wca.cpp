/*
 * Gives a custom action a log under its own name. WcaInitialize binds a session to the calling
 * thread, the log calls format their line and pass it to that session, and WcaFinalize ends the
 * binding. Lines logged on another thread, or outside that span, are dropped.
 */
#include "msi/Wca.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "machine/Faults.h"
#include "msi/Msi.h"
#include "msi/Session.h"
#include "win32/Errors.h"

namespace {

// The HRESULT form of ERROR_INVALID_HANDLE.
constexpr HRESULT kInvalidHandle = static_cast<HRESULT>(0x80070006);

// The kit is bound to one session at a time, on the custom-action thread.
thread_local MSIHANDLE boundSession = 0;
thread_local std::string boundName;

// Measures first, then writes. The measuring pass uses up its va_list, so it works on a copy. A
// formatting error gives an empty text.
std::string vformat(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
  return text;
}

void emit(const std::string& line) {
  if (boundSession) kr::msi::logLine(boundSession, boundName + ":  " + line);
}

}  // namespace

extern "C" {

HRESULT WINAPI WcaInitialize(MSIHANDLE install, LPCSTR customActionLogName) {
  // The session is bound first, so that a failure to initialise can still be logged.
  boundSession = install;
  boundName = customActionLogName ? customActionLogName : "";
  DWORD size = 0;
  if (MsiGetPropertyW(install, u"ProductCode", nullptr, &size) == ERROR_INVALID_HANDLE) return kInvalidHandle;
  // A planned fault returns its code with the binding still in place, so WcaLogError works until
  // WcaFinalize.
  if (auto code = kr::machine::takeFault("WcaInitialize")) return static_cast<HRESULT>(*code);
  emit("Entering " + boundName + ".");
  return S_OK;
}

// The level is ignored: every line is passed on.
void WcaLog(LOGLEVEL, LPCSTR format, ...) {
  va_list args;
  va_start(args, format);
  emit(vformat(format, args));
  va_end(args);
}

void WcaLogError(HRESULT hr, LPCSTR format, ...) {
  va_list args;
  va_start(args, format);
  char code[16];
  std::snprintf(code, sizeof code, "0x%x", static_cast<unsigned>(hr));
  emit("Error " + std::string(code) + ": " + vformat(format, args));
  va_end(args);
}

UINT WINAPI WcaFinalize(UINT returnValue) {
  boundSession = 0;
  boundName.clear();
  return returnValue;
}

}  // extern "C"
