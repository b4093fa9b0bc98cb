/*
 * Formats service data as text on a stream the caller supplies. printStatus and printConfig
 * assemble their blocks from field(), which lines the values up, while small converters turn
 * codes, wide strings and durations into the strings it takes. The name tables are indexed
 * directly by the numeric code, so their order must follow the Windows constants, and a code past
 * the end of a table gives UNKNOWN. Hexadecimal output goes through local string streams, which
 * keeps the caller's stream in decimal.
 */
#include "ServiceText.h"

#include <iomanip>
#include <sstream>

#include "crt/Utf.h"
#include "win32/Messages.h"

namespace krsetup {

namespace {

constexpr const char* kIndent = "        ";

std::string typeText(DWORD type) {
  std::ostringstream text;
  text << std::hex << type << "  ";
  // The interactive flag is an extra bit on top of the type, so it is masked out here and reported
  // at the end: 0x110 gives "110  WIN32_OWN_PROCESS (interactive)". Any type without a case of its
  // own also counts as an own process.
  switch (type & ~SERVICE_INTERACTIVE_PROCESS) {
    case SERVICE_KERNEL_DRIVER:
      text << "KERNEL_DRIVER";
      break;
    case SERVICE_FILE_SYSTEM_DRIVER:
      text << "FILE_SYSTEM_DRIVER";
      break;
    case SERVICE_WIN32_SHARE_PROCESS:
      text << "WIN32_SHARE_PROCESS";
      break;
    default:
      text << "WIN32_OWN_PROCESS";
      break;
  }
  if (type & SERVICE_INTERACTIVE_PROCESS) text << " (interactive)";
  return text.str();
}

const char* stateName(DWORD state) {
  // Windows numbers the states from 1, so slot 0 is an empty filler and state 4 finds RUNNING.
  static const char* const names[] = {"",        "STOPPED",          "START_PENDING", "STOP_PENDING",
                                      "RUNNING", "CONTINUE_PENDING", "PAUSE_PENDING", "PAUSED"};
  return state < 8 ? names[state] : "UNKNOWN";
}

const char* errorControlName(DWORD control) {
  static const char* const names[] = {"IGNORE", "NORMAL", "SEVERE", "CRITICAL"};
  return control < 4 ? names[control] : "UNKNOWN";
}

void field(std::ostream& out, const char* name, const std::string& value) {
  // setw applies only to the name that follows it, while left stays set on the stream. With 8
  // columns of indent, 19 of name and 2 of separator, values start after column 29.
  out << kIndent << std::left << std::setw(19) << name << ": " << value << "\n";
}

// Decimal comes first because hex stays in force once set: 1066 gives "1066  (0x42a)".
std::string withHex(DWORD value) {
  std::ostringstream text;
  text << value << "  (0x" << std::hex << value << ")";
  return text.str();
}

std::string hex(DWORD value) {
  std::ostringstream text;
  text << "0x" << std::hex << value;
  return text.str();
}

// A null pointer becomes an empty string, so the field is still printed, with no value.
std::string text(LPCWSTR wide) { return wide ? kr::toUtf8(wide) : std::string(); }

std::string milliseconds(std::int64_t ms) {
  // kNever is a marker, not a duration, and must be tested before the number is printed.
  return ms == kr::machine::services::kNever ? "never" : std::to_string(ms) + " ms";
}

}  // namespace

const char* startTypeName(DWORD startType) {
  static const char* const names[] = {"BOOT_START", "SYSTEM_START", "AUTO_START", "DEMAND_START", "DISABLED"};
  return startType < 5 ? names[startType] : "UNKNOWN";
}

void printStatus(std::ostream& out, const std::string& name, const SERVICE_STATUS& status,
                 const std::string* displayName) {
  out << "\nSERVICE_NAME: " << name << "\n";
  if (displayName) out << "DISPLAY_NAME: " << *displayName << "\n";
  field(out, "TYPE", typeText(status.dwServiceType));
  field(out, "STATE", std::to_string(status.dwCurrentState) + "  " + stateName(status.dwCurrentState));
  // The 8 + 24 spaces put the flags under the state's name, which follows a digit and two spaces
  // after column 29. Only the stop flag is read from the status; the other two words are fixed.
  out << kIndent << std::string(24, ' ')
      << (status.dwControlsAccepted & SERVICE_ACCEPT_STOP ? "(STOPPABLE" : "(NOT_STOPPABLE")
      << ", NOT_PAUSABLE, IGNORES_SHUTDOWN)\n";
  field(out, "WIN32_EXIT_CODE", withHex(status.dwWin32ExitCode));
  field(out, "SERVICE_EXIT_CODE", withHex(status.dwServiceSpecificExitCode));
  field(out, "CHECKPOINT", hex(status.dwCheckPoint));
  field(out, "WAIT_HINT", hex(status.dwWaitHint));
}

void printConfig(std::ostream& out, const std::string& name, const QUERY_SERVICE_CONFIGW& config,
                 const kr::machine::services::Behaviour& behaviour) {
  out << "[SC] QueryServiceConfig SUCCESS\n\nSERVICE_NAME: " << name << "\n";
  field(out, "TYPE", typeText(config.dwServiceType));
  field(out, "START_TYPE", std::to_string(config.dwStartType) + "   " + startTypeName(config.dwStartType));
  field(out, "ERROR_CONTROL", std::to_string(config.dwErrorControl) + "   " + errorControlName(config.dwErrorControl));
  field(out, "BINARY_PATH_NAME", text(config.lpBinaryPathName));
  field(out, "LOAD_ORDER_GROUP", text(config.lpLoadOrderGroup));
  field(out, "TAG", std::to_string(config.dwTagId));
  field(out, "DISPLAY_NAME", text(config.lpDisplayName));
  field(out, "DEPENDENCIES", text(config.lpDependencies));
  field(out, "SERVICE_START_NAME", text(config.lpServiceStartName));
  // How the emulated service behaves; Windows' sc has no such lines.
  field(out, "START_TIME", milliseconds(behaviour.startMs));
  field(out, "STOP_TIME", milliseconds(behaviour.stopMs));
  field(out, "START_FAILS", behaviour.failsToStart ? "yes" : "no");
  field(out, "STOPPABLE", behaviour.acceptsStop ? "yes" : "no");
}

void printFailure(std::ostream& out, const char* call, DWORD code) {
  char message[512] = {};
  // The system's messages can hold inserts such as %1, and no arguments are passed for them, so
  // they must be left as they are. A code without a message returns length 0 and prints an empty
  // text.
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                      message, sizeof message, nullptr);
  std::string text(message, length);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  out << "[SC] " << call << " FAILED " << code << ":\n\n" << text << "\n";
}

}  // namespace krsetup
