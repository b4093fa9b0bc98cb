// Runs the built krsetup as a user would from a shell, on a machine in a temporary folder.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/TestMachine.h"

namespace kr::test {

struct HostResult {
  int status = -1;
  std::string out;
  std::string err;
};

class HostTest : public ::testing::Test {
 protected:
  HostTest();

  // Runs krsetup with args, with KR_MACHINE naming this test's machine (unless it is
  // cleared), HOME in the temporary folder and input on standard input.
  HostResult krsetup(const std::vector<std::string>& args, const std::string& input = {});

  // Names this test's machine, with `krsetup reg add` as a user would.
  void setComputerName(const std::string& name);

  const std::filesystem::path& home() const { return folder_.path(); }
  const std::filesystem::path& machineRoot() const { return machineRoot_; }
  // Environment entries for the next runs; an empty value removes the variable.
  std::map<std::string, std::string> environment_;

 private:
  TemporaryFolder folder_;
  std::filesystem::path machineRoot_;
};

}  // namespace kr::test
