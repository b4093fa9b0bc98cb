// For a test program whose tests each need a fresh process, because the code under test
// keeps what it set up for the rest of the process. ctest runs every test in its own
// process; run by hand with more than one test selected, the program refuses at once and
// says how to run it.
#pragma once

namespace kr::test {

class OwnProcessPerTest {
 public:
  // reason: what the process keeps, for the message.
  explicit OwnProcessPerTest(const char* reason);
};

}  // namespace kr::test
