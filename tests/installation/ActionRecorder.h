// Runs one action in a session and records what it wrote, in order, and what it logged.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/TestMachine.h"

namespace kr::test {

using Writes = std::vector<std::pair<std::u16string, std::u16string>>;

struct ActionRun {
  UINT result = 0;
  Writes writes;
  std::vector<std::string> log;
  msi::Properties finalProperties;
};

ActionRun RunAction(UINT (*action)(MSIHANDLE), msi::Properties properties);

}  // namespace kr::test
