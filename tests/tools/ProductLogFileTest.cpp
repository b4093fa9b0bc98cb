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

TEST_F(ProductLogFileTest, MachineShowGivesTheDefaultFileBesideTheInstaller) {
  const auto shown = krsetup({"machine", "show"});
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_THAT(shown.out, HasSubstr("product log    C:\\Windows\\SysWOW64\\Logs\\KRLogging.log (" +
                                   (machineRoot() / "drive_c/Windows/SysWOW64/Logs/KRLogging.log").string() + ")\n"));
}

TEST_F(ProductLogFileTest, MachineShowFollowsLogLocation) {
  fs::create_directories(machineRoot() / "drive_d");
  ASSERT_EQ(krsetup({"run", "SetLogLocation", "KR_LOGS_FOLDER=D:\\Logs"}).status, 0);
  EXPECT_THAT(krsetup({"machine", "show"}).out,
              HasSubstr("product log    D:\\Logs\\KRLogging.log (" +
                        (machineRoot() / "drive_d/Logs/KRLogging.log").string() + ")\n"));
}

TEST_F(ProductLogFileTest, AFolderThatCannotBeCreatedGivesTheFileInTheCurrentDirectory) {
  ASSERT_EQ(krsetup({"run", "SetLogLocation", "KR_LOGS_FOLDER=Q:\\Logs"}).status, 0);
  EXPECT_THAT(krsetup({"machine", "show"}).out,
              HasSubstr("product log    KRLogging.log (" + (fs::current_path() / "KRLogging.log").string() + ")\n"));
}

TEST_F(ProductLogFileTest, TheVerboseLogOfARunSaysWhereTheProductLogWent) {
  const auto logFile = (home() / "install.log").string();
  ASSERT_EQ(krsetup({"run", "--log", logFile, "TestAction"}).status, 0);
  std::ifstream in(logFile, std::ios::binary);
  std::stringstream log;
  log << in.rdbuf();
  EXPECT_THAT(log.str(), HasSubstr("Product log file: C:\\Windows\\SysWOW64\\Logs\\KRLogging.log (" +
                                   (machineRoot() / "drive_c/Windows/SysWOW64/Logs/KRLogging.log").string() + ")\r\n"));
}

}  // namespace
