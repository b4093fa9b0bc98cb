#include "support/OwnProcessPerTest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <string>

namespace kr::test {

namespace {

class OneTestPerProcess : public ::testing::EmptyTestEventListener {
 public:
  explicit OneTestPerProcess(const char* reason) : reason_(reason) {}

  void OnTestIterationStart(const ::testing::UnitTest& unitTest, int) override {
    if (unitTest.test_to_run_count() <= 1) return;
    std::cerr << "These tests each need a process of their own (" << reason_
              << "). Run them with ctest (ctest --test-dir build), or one at a time with "
                 "--gtest_filter=SUITE.NAME (--gtest_list_tests lists them).\n";
    std::exit(2);
  }

 private:
  std::string reason_;
};

}  // namespace

OwnProcessPerTest::OwnProcessPerTest(const char* reason) {
  ::testing::UnitTest::GetInstance()->listeners().Append(new OneTestPerProcess(reason));
}

}  // namespace kr::test
