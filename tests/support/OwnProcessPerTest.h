// For tests that each need a fresh process, because the code under test keeps what it set
// up for the rest of the process. ctest runs every test in its own process; run by hand
// with more than one test selected where one of them is such a test, the program refuses
// at once and says how to run it.
#pragma once

#include <string>
#include <vector>

namespace kr::test {

class OwnProcessPerTest {
 public:
  // reason: what the process keeps, for the message. suites: the test suites concerned
  // (as --gtest_list_tests names them); none for every test of the program.
  explicit OwnProcessPerTest(const char* reason, std::vector<std::string> suites = {});
};

}  // namespace kr::test
