/*
 * Writes an installer-style text log, with the open state of one stream as the on/off switch.
 * Given an empty path the stream stays closed, and the logging methods then return without
 * writing. Write errors are not checked entry by entry; stop, called last, reports them.
 */
#include "VerboseLog.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <stdexcept>

#include "Secrets.h"

namespace krsetup {

VerboseLog::VerboseLog(const std::string& path) {
  if (path.empty()) return;
  // Binary mode keeps the explicit "\r\n" endings as written.
  out_.open(path, std::ios::out | std::ios::trunc | std::ios::binary);
  if (!out_) throw std::runtime_error("cannot write the log file " + path);
  out_ << "=== Verbose logging started by krsetup ===\r\n";
}

std::string VerboseLog::stamp() const {
  using namespace std::chrono;
  // Clock fields and milliseconds both come from this one reading, so they cannot disagree across
  // a second boundary.
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  struct tm local {};
  localtime_r(&t, &local);
  char text[64];
  std::snprintf(text, sizeof text,
                "MSI (s) (%02X:%02X) [%02d:%02d:%02d:%03d]: ", static_cast<unsigned>(getpid() & 0xFF), 0x10u,
                local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000));
  return text;
}

void VerboseLog::actionStart(const std::string& action) {
  if (!out_.is_open()) return;
  out_ << stamp() << "Doing action: " << action << "\r\n";
  out_ << "Action start: " << action << ".\r\n";
}

void VerboseLog::actionEnd(const std::string& action, unsigned result) {
  // For example, 0 gives 1, 1602 gives 2 and 1603 gives 3.
  if (!out_.is_open()) return;
  // The installer logs 1 for success, 2 for a user exit and 3 for a failure.
  const int value = result == 0 ? 1 : result == 1602 ? 2 : 3;
  out_ << "Action ended: " << action << ". Return value " << value << ".\r\n";
  // Hands the entries so far to the system, so they survive if the process ends abruptly later.
  out_.flush();
}

// An empty string stands for a property that does not exist: "" to "A" is logged as adding, "A" to
// "" as deleting. The old value is tested first, so two empty strings count as adding.
void VerboseLog::propertyChange(const std::string& name, const std::string& oldValue, const std::string& newValue) {
  if (!out_.is_open()) return;
  out_ << stamp() << "PROPERTY CHANGE: ";
  if (oldValue.empty())
    out_ << "Adding " << name << " property. Its value is '" << shownValue(name, newValue) << "'.";
  else if (newValue.empty())
    out_ << "Deleting " << name << " property. Its current value is '" << shownValue(name, oldValue) << "'.";
  else
    out_ << "Modifying " << name << " property. Its current value is '" << shownValue(name, oldValue)
         << "'. Its new value: '" << shownValue(name, newValue) << "'.";
  out_ << "\r\n";
}

void VerboseLog::line(const std::string& text) {
  if (out_.is_open()) out_ << text << "\r\n";
}

void VerboseLog::finalProperty(const std::string& name, const std::string& value) {
  if (out_.is_open()) out_ << "Property(S): " << name << " = " << shownValue(name, value) << "\r\n";
}

void VerboseLog::stop() {
  if (!out_.is_open()) return;
  out_ << "=== Verbose logging stopped ===\r\n";
  out_.flush();
  // Stream errors stick, so this test after the flush also catches a failed write from any earlier
  // entry.
  if (!out_) throw std::runtime_error("the log file could not be written whole");
}

}  // namespace krsetup
