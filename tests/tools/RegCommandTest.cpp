// `krsetup reg` in the conventions and the output of Windows' reg tool.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "HostProcess.h"

namespace {

using kr::test::HostTest;
using ::testing::HasSubstr;

constexpr const char* kKey = "HKLM\\SOFTWARE\\Corvane\\Tallyvane";
constexpr const char* kShownKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane\\Tallyvane";
constexpr const char* kDone = "The operation completed successfully.\n";
constexpr const char* kCanceled = "The operation was canceled by the user.\n";
constexpr const char* kNotFound = "ERROR: The system was unable to find the specified registry key or value.\n";

class RegCommandTest : public HostTest {
 protected:
  void add(const std::string& name, const std::string& data, const std::string& type = "REG_SZ") {
    const auto result = krsetup({"reg", "add", kKey, "/v", name, "/t", type, "/d", data, "/f"});
    ASSERT_EQ(result.status, 0) << result.err;
    ASSERT_EQ(result.out, kDone);
  }
  std::string query() { return krsetup({"reg", "query", kKey}).out; }
};

TEST_F(RegCommandTest, QueryShowsValuesThenSubkeysAsTheReadToolDoes) {
  add("LogLocation", "D:\\Logs");
  add("SetPrimaryOnNextServiceStart", "1", "REG_DWORD");
  add("Flags", "0x0000A0FF", "REG_DWORD");
  add("Blob", "00FF10", "REG_BINARY");
  add("Servers", "one\\0two", "REG_MULTI_SZ");
  ASSERT_EQ(krsetup({"reg", "add", std::string(kKey) + "\\Sub"}).status, 0);
  EXPECT_EQ(query(), std::string("\n") + kShownKey +
                         "\n"
                         "    Blob    REG_BINARY    00FF10\n"
                         "    Flags    REG_DWORD    0xa0ff\n"
                         "    LogLocation    REG_SZ    D:\\Logs\n"
                         "    Servers    REG_MULTI_SZ    one\\0two\n"
                         "    SetPrimaryOnNextServiceStart    REG_DWORD    0x1\n"
                         "\n" +
                         kShownKey + "\\Sub\n\n");

  const auto one = krsetup({"reg", "query", kKey, "/v", "logLOCATION"});
  EXPECT_EQ(one.status, 0);
  EXPECT_EQ(one.out, std::string("\n") + kShownKey + "\n    LogLocation    REG_SZ    D:\\Logs\n\n");
}

TEST_F(RegCommandTest, MissingKeyOrValueIsReportedOnStandardError) {
  add("LogLocation", "D:\\Logs");
  for (const std::vector<std::string>& args : {std::vector<std::string>{"reg", "query", "HKLM\\SOFTWARE\\Nobody"},
                                               {"reg", "query", kKey, "/v", "Missing"},
                                               {"reg", "delete", kKey, "/v", "Missing", "/f"},
                                               {"reg", "delete", "HKLM\\SOFTWARE\\Nobody", "/f"}}) {
    const auto result = krsetup(args);
    EXPECT_EQ(result.status, 1) << args[1] << " " << args[2];
    EXPECT_EQ(result.err, kNotFound);
    EXPECT_EQ(result.out, "");
  }
}

TEST_F(RegCommandTest, OverwriteAndDeleteAskFirstUnlessForced) {
  struct Case {
    std::vector<std::string> args;
    std::string answer;
    std::string output;
    bool valueAfter;
  };
  const std::string overwrite = "Value LogLocation exists, overwrite(Yes/No)? ";
  const std::string deleteValue = "Delete the registry value LogLocation (Yes/No)? ";
  const std::string deleteKey = std::string("Permanently delete the registry key ") + kShownKey + " (Yes/No)? ";
  const Case cases[] = {
      {{"reg", "add", kKey, "/v", "LogLocation", "/d", "E:\\New"}, "n\n", overwrite + kCanceled, true},
      {{"reg", "add", kKey, "/v", "LogLocation", "/d", "E:\\New"}, "", overwrite + kCanceled, true},
      {{"reg", "add", kKey, "/v", "LogLocation", "/d", "E:\\New"}, "yes\n", overwrite + kDone, true},
      {{"reg", "delete", kKey, "/v", "LogLocation"}, "No\n", deleteValue + kCanceled, true},
      {{"reg", "delete", kKey, "/v", "LogLocation"}, "y\n", deleteValue + kDone, false},
      {{"reg", "delete", kKey, "/v", "LogLocation", "/f"}, "", kDone, false},
      {{"reg", "delete", kKey}, "n\n", deleteKey + kCanceled, true},
      {{"reg", "delete", kKey}, "Y\n", deleteKey + kDone, false},
      {{"reg", "delete", kKey, "/va", "/f"}, "", kDone, false},
  };
  for (const auto& c : cases) {
    add("LogLocation", "D:\\Logs");
    const auto result = krsetup(c.args, c.answer);
    EXPECT_EQ(result.status, 0) << c.output;
    EXPECT_EQ(result.out, c.output);
    const auto after = krsetup({"reg", "query", kKey, "/v", "LogLocation"});
    EXPECT_EQ(after.status == 0, c.valueAfter) << c.output;
  }
  add("LogLocation", "D:\\Logs");
  ASSERT_EQ(krsetup({"reg", "add", kKey, "/v", "LogLocation", "/d", "E:\\New"}, "y\n").status, 0);
  EXPECT_THAT(query(), HasSubstr("    LogLocation    REG_SZ    E:\\New\n"));
}

TEST_F(RegCommandTest, ThirtyTwoBitViewIsTheRedirectedBranch) {
  ASSERT_EQ(krsetup({"reg", "add", kKey, "/v", "Common", "/d", "X:\\", "/reg:32", "/f"}).status, 0);
  const auto view32 = krsetup({"reg", "query", kKey, "/reg:32"});
  EXPECT_EQ(view32.out,
            "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Corvane\\Tallyvane\n    Common    REG_SZ    X:\\\n\n");
  EXPECT_EQ(krsetup({"reg", "query", kKey, "/reg:64"}).status, 1);
  EXPECT_EQ(krsetup({"reg", "query", "HKLM\\SOFTWARE\\WOW6432Node\\Corvane\\Tallyvane", "/v", "Common"}).status, 0);
}

TEST_F(RegCommandTest, BadKeysTypesAndDataAreRefusedAndChangeNothing) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"reg", "add", "HKXX\\SOFTWARE\\Corvane", "/f"}, "ERROR: Invalid key name."},
      {{"reg", "add", kKey, "/v", "V", "/t", "REG_NUMBER", "/d", "1", "/f"}, "ERROR: Invalid type REG_NUMBER"},
      {{"reg", "add", kKey, "/v", "V", "/t", "REG_DWORD", "/d", "12abc", "/f"}, "ERROR: Invalid data '12abc'"},
      {{"reg", "add", kKey, "/v", "V", "/t", "REG_DWORD", "/d", "0x100000000", "/f"}, "ERROR: Invalid data"},
      {{"reg", "add", kKey, "/v", "V", "/t", "REG_BINARY", "/d", "0G", "/f"}, "ERROR: Invalid data"},
      {{"reg", "add", kKey, "/v"}, "/v needs a value"},
      {{"reg", "add", kKey, "/x", "/f"}, "ERROR: Invalid syntax. /x"},
      {{"reg", "copy", kKey}, "unknown reg operation 'copy'"},
      {{"reg", "query"}, "name an operation and a key"},
  };
  for (const auto& c : cases) {
    const auto result = krsetup(c.args);
    EXPECT_NE(result.status, 0) << c.message;
    EXPECT_THAT(result.err, HasSubstr(c.message));
  }
  EXPECT_EQ(krsetup({"reg", "query", kKey}).status, 1);
}

TEST_F(RegCommandTest, ReadOnlyKeyTurnsTheActionsWritesAway) {
  ASSERT_EQ(krsetup({"reg", "access", kKey, "readonly"}).status, 0);
  const auto run = krsetup({"run", "SetLogLocation", "KR_LOGS_FOLDER=D:\\Logs"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "SetLogLocation: 0\n");
  EXPECT_EQ(krsetup({"reg", "query", kKey, "/v", "LogLocation"}).status, 1);

  ASSERT_EQ(krsetup({"reg", "access", kKey, "normal"}).status, 0);
  EXPECT_EQ(krsetup({"run", "SetLogLocation", "KR_LOGS_FOLDER=D:\\Logs"}).status, 0);
  EXPECT_EQ(krsetup({"reg", "query", kKey, "/v", "LogLocation"}).status, 0);
}

}  // namespace
