/*
 * Adds a listener to GoogleTest that looks at the selected tests when an iteration starts. If more
 * than one is selected and a suite concerned is among them, it prints how to run them and ends the
 * process before a test has run.
 */
#include "support/OwnProcessPerTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>

namespace kr::test {

namespace {

class OneTestPerProcess : public ::testing::EmptyTestEventListener {
 public:
  OneTestPerProcess(const char* reason, std::vector<std::string> suites)
      : reason_(reason), suites_(std::move(suites)) {}

  void OnTestIterationStart(const ::testing::UnitTest& unitTest, int) override {
    // The count is taken after the filter, so a run of a single test, as under ctest, passes.
    if (unitTest.test_to_run_count() <= 1 || !selectsOneOfTheSuites(unitTest)) return;
    std::cerr << "These tests each need a process of their own (" << reason_
              << "). Run them with ctest (ctest --test-dir build), or one at a time with "
                 "--gtest_filter=SUITE.NAME (--gtest_list_tests lists them)";
    if (!suites_.empty()) {
      std::cerr << ", or leave them out with --gtest_filter=-";
      // Suites A and B give the filter "A.*:B.*".
      for (std::size_t i = 0; i < suites_.size(); ++i) std::cerr << (i ? ":" : "") << suites_[i] << ".*";
    }
    std::cerr << ".\n";
    std::exit(2);
  }

 private:
  bool selectsOneOfTheSuites(const ::testing::UnitTest& unitTest) const {
    if (suites_.empty()) return true;
    for (int i = 0; i < unitTest.total_test_suite_count(); ++i) {
      const ::testing::TestSuite& suite = *unitTest.GetTestSuite(i);
      // A suite that the filter leaves without tests does not count, so the program's other tests
      // can still run together.
      if (suite.test_to_run_count() > 0 && std::find(suites_.begin(), suites_.end(), suite.name()) != suites_.end())
        return true;
    }
    return false;
  }

  std::string reason_;
  std::vector<std::string> suites_;
};

}  // namespace

// GoogleTest owns the listener once it is appended and deletes it. This must happen before the
// tests are run.
OwnProcessPerTest::OwnProcessPerTest(const char* reason, std::vector<std::string> suites) {
  ::testing::UnitTest::GetInstance()->listeners().Append(new OneTestPerProcess(reason, std::move(suites)));
}

}  // namespace kr::test
