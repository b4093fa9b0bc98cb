// The host's commands that ask their user something: while they wait, the machine goes on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "HostProcess.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using Args = std::vector<std::string>;
using WaitingForAnAnswerTest = kr::test::HostTest;

constexpr const char* kProductKey = "HKLM\\SOFTWARE\\Corvane\\Tallyvane";

// While a command waits for its user, an action on the same machine writes at once and
// its write stays.
TEST_F(WaitingForAnAnswerTest, NoQuestionHoldsTheMachineWhileItWaits) {
  // The pairs are in the order the command asks: a piece of the prompt to wait for, then the line
  // to type.
  struct Case {
    Args args;
    std::vector<std::pair<std::string, std::string>> questionsAndAnswers;
  };
  // The registry cases answer "n", so they decline the change. Both passwords start with
  // "Secret-", which lets one check on the screen text cover them.
  const Case cases[] = {
      {{"reg", "add", kProductKey, "/v", "Other", "/d", "E:\\New"}, {{"overwrite(Yes/No)? ", "n"}}},
      {{"reg", "delete", kProductKey, "/v", "Other"}, {{"(Yes/No)? ", "n"}}},
      {{"reg", "delete", kProductKey}, {{"(Yes/No)? ", "n"}}},
      {{"account", "add", "waiting"}, {{"Password for ", "Secret-1"}, {"Retype the password: ", "Secret-1"}}},
      {{"run", "--property-stdin", "KR_PASSWORD", "TestAction"}, {{"KR_PASSWORD: ", "Secret-2"}}},
  };
  int run = 0;
  for (const auto& c : cases) {
    // Written afresh for each case, because the overwrite and delete questions are about a key and
    // value that already exist.
    ASSERT_EQ(krsetup({"reg", "add", kProductKey, "/v", "Other", "/d", "D:\\Kept", "/f"}).status, 0);
    auto waiting = krsetupOnTerminal(c.args);
    // Seeing the first prompt proves that the command has reached its question before the action
    // starts.
    ASSERT_TRUE(waiting->waitFor(c.questionsAndAnswers[0].first)) << waiting->screen();

    // A new folder for each case, D:\Logs1, D:\Logs2 and so on, keeps the query below from passing
    // on a value left by an earlier case.
    const std::string folder = "D:\\Logs" + std::to_string(++run);
    const auto action = krsetup({"run", "SetLogLocation", "KR_LOGS_FOLDER=" + folder});
    EXPECT_EQ(action.status, 0) << c.args[1] << "\n" << action.err;
    EXPECT_THAT(krsetup({"reg", "query", kProductKey, "/v", "LogLocation"}).out, HasSubstr(folder)) << c.args[1];

    for (std::size_t i = 0; i < c.questionsAndAnswers.size(); ++i) {
      // The first prompt was already awaited above, before the action ran.
      if (i > 0) {
        ASSERT_TRUE(waiting->waitFor(c.questionsAndAnswers[i].first)) << waiting->screen();
      }
      waiting->type(c.questionsAndAnswers[i].second);
    }
    EXPECT_EQ(waiting->finish(), 0) << waiting->screen();
    EXPECT_THAT(waiting->screen(), Not(HasSubstr("Secret-"))) << "a typed password showed on the terminal";
  }
  // The account command must still complete its own write after another process has written to the
  // machine in the meantime.
  EXPECT_EQ(krsetup({"account", "show", "waiting"}).status, 0);
}

}  // namespace
