// Runs the built krsetup as a user would from a shell, on a machine in a temporary folder.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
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

// krsetup on a terminal of its own, as a user who answers its questions sees it.
class TerminalHost {
 public:
  TerminalHost(std::vector<std::string> argv, std::vector<std::string> environment);
  ~TerminalHost();
  TerminalHost(const TerminalHost&) = delete;
  TerminalHost& operator=(const TerminalHost&) = delete;

  // Reads the terminal until text appears after what was read before; false when the
  // program ends or 30 s pass first.
  bool waitFor(const std::string& text);
  // Types a line and its Enter.
  void type(const std::string& line);
  // Waits for the program's end; its exit status, or -1 when it has not ended 30 s after its
  // output went quiet (it is then killed).
  int finish();
  // Everything the terminal showed so far.
  const std::string& screen() const { return screen_; }

 private:
  bool readMore();
  int terminal_ = -1;
  int child_ = -1;
  std::string screen_;
  std::size_t seen_ = 0;
};

class HostTest : public ::testing::Test {
 protected:
  HostTest();

  // Runs krsetup with args, with KR_MACHINE naming this test's machine (unless it is
  // cleared), HOME in the temporary folder and input on standard input.
  HostResult krsetup(const std::vector<std::string>& args, const std::string& input = {});

  // Starts krsetup with args as krsetup() does, but on a terminal, to be answered.
  std::unique_ptr<TerminalHost> krsetupOnTerminal(const std::vector<std::string>& args);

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
