// Another emulated machine, in its own temporary folder, on the current machine's network
// under a computer name; on virtual time like the test machine.
#pragma once

#include <memory>
#include <string>

#include "machine/Machine.h"
#include "support/TestMachine.h"

namespace kr::test {

class NetworkMachine {
 public:
  // Makes the machine, names it and adds it to the current machine's network.
  explicit NetworkMachine(const std::string& name);

  const std::filesystem::path& root() const { return folder_.path(); }
  // The machine opened beside the current one, to prepare or inspect its state.
  std::shared_ptr<machine::Machine> open() const;

 private:
  TemporaryFolder folder_;
};

}  // namespace kr::test
