/*
 * Puts values into the product key of the current test machine and reads them back, and reads log
 * files as raw bytes from the host's file system. Registry access goes straight to the machine's
 * store instead of through the Win32 registry functions, so a test can prepare values before the
 * code under test runs and check afterwards what it stored. The two entry builders give the exact
 * text to compare with those bytes.
 */
#include "LoggingFixture.h"

#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "machine/RegistryStore.h"
#include "support/OwnProcessPerTest.h"

namespace kr::test {

namespace {

const OwnProcessPerTest ownProcess{"the logging set-up runs once per process"};

using machine::registry::Root;

std::optional<std::uint32_t> dwordAt(machine::SqliteDb& db, const std::string& keyPath, const std::string& name) {
  const auto key = machine::registry::findPath(db, Root::LocalMachine, keyPath);
  if (!key) return std::nullopt;
  const auto value = machine::registry::getValue(db, *key, name);
  // Type 4 is REG_DWORD. Another type or another size counts as no value, so the copy below reads
  // exactly the four bytes that are there.
  if (!value || value->type != 4 || value->data.size() != 4) return std::nullopt;
  std::uint32_t number = 0;
  std::memcpy(&number, value->data.data(), 4);
  return number;
}

}  // namespace

std::filesystem::path LoggingTest::defaultLogFile() const {
  return testMachine_.root() / "drive_c" / "Windows" / "SysWOW64" / "Logs" / "KRLogging.log";
}

std::filesystem::path LoggingTest::onMachine(const std::string& windowsPath) const {
  return machine::Machine::current().hostPath(windowsPath);
}

std::string LoggingTest::readBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void LoggingTest::setProductString(const std::string& name, const std::string& value) {
  machine::registry::setString(machine::Machine::current().db(), Root::LocalMachine, kProductKeyPath, name, value);
}

void LoggingTest::setProductDword(const std::string& name, std::uint32_t value) {
  machine::registry::setDword(machine::Machine::current().db(), Root::LocalMachine, kProductKeyPath, name, value);
}

std::optional<std::uint32_t> LoggingTest::productDword(const std::string& name) {
  return dwordAt(machine::Machine::current().db(), kProductKeyPath, name);
}

std::optional<std::uint32_t> LoggingTest::productDwordIn32BitView(const std::string& name) {
  return dwordAt(machine::Machine::current().db(), "SOFTWARE\\WOW6432Node\\Corvane\\Tallyvane", name);
}

std::string BannerEntry(const std::string& dateTime) { return "\r\n Logging Initialized " + dateTime + " \r\n\r\n"; }

// With "Debug", "Database" and "x" this gives "2026-01-15 12:00:00 - Debug: < Database > : x " and
// then CR LF; the space before the line end is part of the format.
std::string RegularEntry(const std::string& priority, const std::string& source, const std::string& text,
                         const std::string& dateTime) {
  return dateTime + " - " + priority + ": < " + source + " > : " + text + " \r\n";
}

}  // namespace kr::test
