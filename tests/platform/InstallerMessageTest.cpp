// Installer records and the messages that actions send with them to the installer's log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msi/Msi.h"
#include "support/TestMachine.h"

namespace {

using InstallerMessageTest = kr::test::MachineTest;

TEST_F(InstallerMessageTest, AnInfoMessageLogsItsFormattedRecord) {
  std::vector<std::string> lines;
  kr::msi::SessionEvents events;
  // The callback holds a reference to lines, which is declared before the session and so outlives
  // it.
  events.logLine = [&lines](const std::string& line) { lines.push_back(line); };
  kr::test::TestSession session(events, {});

  // The record has fields 1 and 2, besides field 0 for the format text; setting field 3 is
  // therefore refused.
  const MSIHANDLE record = MsiCreateRecord(2);
  ASSERT_NE(record, 0u);
  EXPECT_EQ(MsiRecordSetStringW(record, 0, u"[1] is [2]; [x] and [] stay"), ERROR_SUCCESS);
  EXPECT_EQ(MsiRecordSetStringW(record, 1, u"[2]"), ERROR_SUCCESS);
  EXPECT_EQ(MsiRecordSetStringW(record, 2, u"two"), ERROR_SUCCESS);
  EXPECT_EQ(MsiRecordSetStringW(record, 3, u"beyond"), ERROR_INVALID_PARAMETER);
  // Substitution is a single pass: [1] becomes the text "[2]", which is not expanded again, while
  // the template's own [2] becomes "two". Brackets without a number stay.
  EXPECT_EQ(MsiProcessMessage(session, INSTALLMESSAGE_INFO, record), 0);
  EXPECT_EQ(lines, std::vector<std::string>{"[2] is two; [x] and [] stay"});

  EXPECT_EQ(MsiProcessMessage(session + 1000, INSTALLMESSAGE_INFO, record), -1);
  EXPECT_EQ(MsiCloseHandle(record), ERROR_SUCCESS);
  EXPECT_EQ(MsiCloseHandle(record), ERROR_INVALID_HANDLE);
  EXPECT_EQ(MsiRecordSetStringW(record, 0, u"x"), ERROR_INVALID_HANDLE);
  EXPECT_EQ(MsiProcessMessage(session, INSTALLMESSAGE_INFO, record), -1);
  EXPECT_EQ(MsiCreateRecord(65536), 0u);
  // None of the calls with a bad handle added a line.
  EXPECT_EQ(lines.size(), 1u);
}

}  // namespace
