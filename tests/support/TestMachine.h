// A fresh emulated machine in a temporary folder, made current for the test, on
// virtual time; removed with the fixture.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "machine/Machine.h"
#include "msi/Session.h"

namespace kr::test {

// 2026-01-15 12:00:00 UTC, where every test machine's clock starts.
inline constexpr std::int64_t kTestEpochMs = 1768478400000LL;

class TemporaryFolder {
 public:
  TemporaryFolder();
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class TestMachine {
 public:
  TestMachine();
  ~TestMachine();
  TestMachine(const TestMachine&) = delete;
  TestMachine& operator=(const TestMachine&) = delete;

  const std::filesystem::path& root() const { return folder_.path(); }
  machine::Machine& machine() { return machine::Machine::current(); }
  // Sets this machine's NetBIOS computer name.
  void setComputerName(const std::string& name);

 private:
  TemporaryFolder folder_;
};

// A test with its own machine.
class MachineTest : public ::testing::Test {
 protected:
  // The store that holds the machine's registry, services and accounts.
  machine::SqliteDb& db() { return testMachine_.machine().db(); }

  TestMachine testMachine_;
};

// An installer session with the given properties, closed at the end of its scope.
class TestSession {
 public:
  explicit TestSession(msi::Properties properties = {});
  // A session that reports its property changes and log lines to events.
  TestSession(msi::SessionEvents events, msi::Properties properties);
  ~TestSession();
  TestSession(const TestSession&) = delete;
  TestSession& operator=(const TestSession&) = delete;

  MSIHANDLE handle() const { return handle_; }
  operator MSIHANDLE() const { return handle_; }
  // The property's value, empty when it is not defined.
  std::u16string get(const std::u16string& name) const;
  bool has(const std::u16string& name) const;

 private:
  MSIHANDLE handle_;
  // The process's open registry keys and handles when the session began: the actions run
  // in it must leave none of their own open.
  std::size_t openKeysBefore_;
  std::size_t openHandlesBefore_;
};

}  // namespace kr::test
