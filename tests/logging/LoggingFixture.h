// A test machine for logging tests: the product key's values and the log file's bytes.
// The logging set-up runs once per process, so each test (its own process under CTest)
// starts from a fresh set-up; run by hand, the program takes one test at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "support/TestMachine.h"

namespace kr::test {

inline constexpr const char* kProductKeyPath = "SOFTWARE\\Corvane\\Tallyvane";

class LoggingTest : public MachineTest {
 protected:
  // The machine's default log file: C:\Windows\SysWOW64\Logs\KRLogging.log.
  std::filesystem::path defaultLogFile() const;
  // The host path of a Windows path on the test machine.
  std::filesystem::path onMachine(const std::string& windowsPath) const;
  // The file's bytes; empty when it does not exist.
  static std::string readBytes(const std::filesystem::path& file);
  std::string readDefaultLog() const { return readBytes(defaultLogFile()); }

  void setProductString(const std::string& name, const std::string& value);
  void setProductDword(const std::string& name, std::uint32_t value);
  // A value of the product key as stored in the 64-bit view, the one the product uses.
  std::optional<std::uint32_t> productDword(const std::string& name);
  // The same value in the 32-bit view (under WOW6432Node).
  std::optional<std::uint32_t> productDwordIn32BitView(const std::string& name);
};

// The banner entry and a regular entry, with their CR LF line ends, at the test clock's
// time in UTC.
std::string BannerEntry(const std::string& dateTime = "2026-01-15 12:00:00");
std::string RegularEntry(const std::string& priority, const std::string& source, const std::string& text,
                         const std::string& dateTime = "2026-01-15 12:00:00");

}  // namespace kr::test
