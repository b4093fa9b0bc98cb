// Where krsetup says the custom-action library's log file goes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "HostProcess.h"

namespace {

namespace fs = std::filesystem;
using kr::test::HostTest;
using ::testing::HasSubstr;

using ProductLogFileTest = HostTest;

// No LogLocation has been set here, so the default applies. The line gives the path as the machine
// sees it and, in parentheses, the host's file behind it.
TEST_F(ProductLogFileTest, MachineShowGivesTheDefaultFileBesideTheInstaller) {
  const auto shown = krsetup({"machine", "show"});
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_THAT(shown.out, HasSubstr("product log    C:\\Windows\\SysWOW64\\Logs\\KRLogging.log (" +
                                   (machineRoot() / "drive_c/Windows/SysWOW64/Logs/KRLogging.log").string() + ")\n"));
}

TEST_F(ProductLogFileTest, MachineShowFollowsLogLocation) {
  // Drive D exists only once its folder does; the next test uses Q, for which no folder is made.
  fs::create_directories(machineRoot() / "drive_d");
  ASSERT_EQ(krsetup({"run", "SetLogLocation", "KR_LOGS_FOLDER=D:\\Logs"}).status, 0);
  EXPECT_THAT(krsetup({"machine", "show"}).out,
              HasSubstr("product log    D:\\Logs\\KRLogging.log (" +
                        (machineRoot() / "drive_d/Logs/KRLogging.log").string() + ")\n"));
}

// The action accepts the folder although there is no drive Q. Only the file name is left then, and
// it resolves against the current directory, which is System32 on the machine's drive C.
TEST_F(ProductLogFileTest, AFolderThatCannotBeCreatedGivesTheFileInTheCurrentDirectory) {
  ASSERT_EQ(krsetup({"run", "SetLogLocation", "KR_LOGS_FOLDER=Q:\\Logs"}).status, 0);
  EXPECT_THAT(krsetup({"machine", "show"}).out,
              HasSubstr("product log    KRLogging.log (" +
                        (machineRoot() / "drive_c/Windows/System32/KRLogging.log").string() + ")\n"));
}

// machine show reads "LogLocation" as the library does: through the registry's access
// rules, whatever the value's type, not at all when it is longer than the library's buffer,
// and always on the machine's drives.
TEST_F(ProductLogFileTest, MachineShowNamesTheFileTheLibraryWrites) {
  const std::string key = "HKLM\\SOFTWARE\\Corvane\\Tallyvane";
  const std::string defaultFile = "C:\\Windows\\SysWOW64\\Logs\\KRLogging.log (" +
                                  (machineRoot() / "drive_c/Windows/SysWOW64/Logs/KRLogging.log").string() + ")";
  // 1100 letters are more than the library's buffer takes, so the value counts as unread and the
  // default file is shown. The case with 300 letters below is different: that value is read, but
  // no folder of that name can be created, so the file lands in the current directory.
  const std::string longFolder = "C:\\" + std::string(1100, 'L');
  // The commands in setUp run in order, which matters for the denied key: its value has to be
  // written before access is taken away.
  struct Case {
    const char* what;
    std::vector<std::vector<std::string>> setUp;
    std::string shown;
  };
  // A folder that already ends in a backslash gets no second one: "C:\" gives "C:\KRLogging.log".
  // A lone backslash means the root of drive C, and a relative "Logs" lies below System32. The
  // value of type REG_EXPAND_SZ is read just like a plain text.
  const std::vector<Case> cases = {
      {"a denied key",
       {{"reg", "add", key, "/v", "LogLocation", "/d", "C:\\Denied", "/f"}, {"reg", "access", key, "denied"}},
       defaultFile},
      {"an expandable text",
       {{"reg", "add", key, "/v", "LogLocation", "/t", "REG_EXPAND_SZ", "/d", "C:\\", "/f"}},
       "C:\\KRLogging.log (" + (machineRoot() / "drive_c/KRLogging.log").string() + ")"},
      {"a folder rooted without a drive",
       {{"reg", "add", key, "/v", "LogLocation", "/d", "\\", "/f"}},
       "\\KRLogging.log (" + (machineRoot() / "drive_c/KRLogging.log").string() + ")"},
      {"a value longer than the library reads",
       {{"reg", "add", key, "/v", "LogLocation", "/d", longFolder, "/f"}},
       defaultFile},
      {"a folder name longer than a file system holds",
       {{"reg", "add", key, "/v", "LogLocation", "/d", "C:\\" + std::string(300, 'L'), "/f"}},
       "KRLogging.log (" + (machineRoot() / "drive_c/Windows/System32/KRLogging.log").string() + ")"},
      {"a relative folder",
       {{"reg", "add", key, "/v", "LogLocation", "/d", "Logs", "/f"}},
       "Logs\\KRLogging.log (" + (machineRoot() / "drive_c/Windows/System32/Logs/KRLogging.log").string() + ")"},
  };
  for (const auto& c : cases) {
    for (const auto& args : c.setUp) ASSERT_EQ(krsetup(args).status, 0) << c.what;
    EXPECT_THAT(krsetup({"machine", "show"}).out, HasSubstr("product log    " + c.shown + "\n")) << c.what;
    // Access is restored before the value is deleted, so that the next case starts from a key that
    // is open and has no LogLocation.
    krsetup({"reg", "access", key, "normal"});
    krsetup({"reg", "delete", key, "/v", "LogLocation", "/f"});
  }
}

TEST_F(ProductLogFileTest, TheVerboseLogOfARunSaysWhereTheProductLogWent) {
  const auto logFile = (home() / "install.log").string();
  ASSERT_EQ(krsetup({"run", "--log", logFile, "TestAction"}).status, 0);
  // Opened in binary so that the carriage return expected at the end of the line survives on any
  // host.
  std::ifstream in(logFile, std::ios::binary);
  std::stringstream log;
  log << in.rdbuf();
  EXPECT_THAT(log.str(), HasSubstr("Product log file: C:\\Windows\\SysWOW64\\Logs\\KRLogging.log (" +
                                   (machineRoot() / "drive_c/Windows/SysWOW64/Logs/KRLogging.log").string() + ")\r\n"));
}

}  // namespace
