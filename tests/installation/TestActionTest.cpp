// TestAction through a session: the kit's log lines, the message box and the result code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CustomAction.h"
#include "machine/Faults.h"
#include "machine/Journal.h"
#include "msi/Ui.h"
#include "support/TestMachine.h"

KR_CUSTOM_ACTION TestAction(MSIHANDLE install);

namespace {

using kr::test::MachineTest;
using kr::test::TestSession;

class TestActionTest : public MachineTest {
 protected:
  void SetUp() override {
    // The journal reports events of many kinds as they happen; only the message boxes are kept.
    kr::machine::setJournalListener([this](const std::string& kind, const std::string& text) {
      if (kind == "message box") messageBoxes_.push_back(text);
    });
  }
  // The listener holds a pointer to this fixture and has to be removed before the fixture is
  // destroyed.
  void TearDown() override { kr::machine::setJournalListener(nullptr); }

  // The returned events write into this fixture's list, so a session that uses them must not
  // outlive it.
  kr::msi::SessionEvents logEvents() {
    kr::msi::SessionEvents events;
    events.logLine = [this](const std::string& line) { logLines_.push_back(line); };
    return events;
  }

  std::vector<std::string> messageBoxes_;
  std::vector<std::string> logLines_;
};

TEST_F(TestActionTest, ShowsItsMessageBoxAndSucceedsWhateverButtonIsPressed) {
  for (const int button : {IDOK, IDCANCEL}) {
    // Both rounds share the lists; without clearing, the second would count two message boxes.
    messageBoxes_.clear();
    logLines_.clear();
    kr::ui::setMessageBoxAnswer(button);
    TestSession session(logEvents(), {});
    EXPECT_EQ(TestAction(session), 0u);
    ASSERT_EQ(messageBoxes_.size(), 1u);
    // Searching backwards from position 0 finds the text only at the very start, so this checks
    // the prefix and leaves the rest of the message open.
    EXPECT_EQ(messageBoxes_[0].rfind("[Debug] This is a test DLL -> ", 0), 0u) << messageBoxes_[0];
    EXPECT_EQ(logLines_, (std::vector<std::string>{"TestAction:  Entering TestAction.", "TestAction:  Initialized."}));
  }
}

TEST_F(TestActionTest, KitThatFailsToInitialiseShowsNothingAndFails) {
  // E_FAIL is the 0x80004005 in the expected log line. The count of 1 lets the second run through.
  kr::machine::armFault("WcaInitialize", static_cast<std::int64_t>(E_FAIL), 1);
  TestSession session(logEvents(), {});
  EXPECT_EQ(TestAction(session), 1603u);
  EXPECT_TRUE(messageBoxes_.empty());
  EXPECT_EQ(logLines_, (std::vector<std::string>{"TestAction:  Error 0x80004005: Failed to initialize"}));

  // The fault was armed once: the next run succeeds again.
  EXPECT_EQ(TestAction(session), 0u);
  // The failed run added no message box, so the one counted here comes from the second run.
  EXPECT_EQ(messageBoxes_.size(), 1u);
}

TEST_F(TestActionTest, BadSessionHandleFailsWithoutMessageBox) {
  // No session is open under this number, so the action fails before it can show anything.
  EXPECT_EQ(TestAction(12345), 1603u);
  EXPECT_TRUE(messageBoxes_.empty());
}

}  // namespace
