// A machine's administration pipe served by a real `krsetup pipe serve` process, started
// with the given options and stopped with the object.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/TestMachine.h"

namespace kr::test {

class ServedPipe {
 public:
  // Returns once the process serves the pipe; throws with its output when it cannot.
  ServedPipe(const std::filesystem::path& machineRoot, const std::vector<std::string>& options);
  ~ServedPipe();
  ServedPipe(const ServedPipe&) = delete;
  ServedPipe& operator=(const ServedPipe&) = delete;

  // What the process printed so far.
  std::string output() const;
  // Waits up to 10 s for the process to print text; false when it did not.
  bool waitForOutput(const std::string& text) const;
  // Stops the process; the pipe is then gone.
  void stop();

 private:
  TemporaryFolder folder_;
  pid_t child_ = -1;
};

}  // namespace kr::test
