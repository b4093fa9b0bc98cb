// `krsetup run` as a user types it: actions on the machine, what it prints, its log and
// its exit status.
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "HostProcess.h"

namespace {

using kr::test::HostTest;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kProductKey = "HKLM\\SOFTWARE\\Corvane\\Tallyvane";
constexpr const char* kNotFound = "ERROR: The system was unable to find the specified registry key or value.\n";

// Each test drives the command through krsetup(), which hands back status, out and err, and then
// checks the machine by asking a second command, mostly `reg query`. Commands within a test act on
// the same machine, so what one writes the next can read, and earlier writes stay in place for
// later cases.
class RunCommandTest : public HostTest {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(setComputerName("PC01")); }

  // reg query of one value of the product key in a view.
  kr::test::HostResult queryProductValue(const std::string& name, const std::string& view = "/reg:64") {
    // The view is spelled out in each query. Callers check for absence by passing /reg:32 and
    // expecting status 1.
    return krsetup({"reg", "query", kProductKey, "/v", name, view});
  }
};

// Builds the complete output for a key that shows one value: a blank line, the full key name, the
// value line, a blank line. Comparing with it for equality also fails when an extra value is
// listed. The key must be given with HKEY_LOCAL_MACHINE spelled out, since the tool prints it that
// way even when asked for HKLM.
std::string queryOutput(const std::string& key, const std::string& line) { return "\n" + key + "\n" + line + "\n\n"; }

// Leaves the process.wow64 fact as the machine has it; the next test covers the value 0.
TEST_F(RunCommandTest, LogLocationLandsInThe64BitViewAndNotInThe32BitView) {
  const auto run = krsetup({"run", "SetLogLocation", "KR_LOGS_FOLDER=D:\\Logs"});
  EXPECT_EQ(run.status, 0) << run.err;
  // Plain output is one line with the action and its result, then an indented line for each
  // effect. The exact match shows that this action reports a single effect.
  EXPECT_EQ(run.out,
            "SetLogLocation: 0\n"
            "    registry HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane\\Tallyvane\\LogLocation = REG_SZ D:\\Logs\n");

  // Without /v the whole key is listed, so the equality below proves that LogLocation is its only
  // value.
  const auto view64 = krsetup({"reg", "query", kProductKey, "/reg:64"});
  EXPECT_EQ(view64.status, 0);
  EXPECT_EQ(view64.out,
            queryOutput("HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane\\Tallyvane", "    LogLocation    REG_SZ    D:\\Logs"));

  // The key itself is missing from this view. The message goes to the error stream and standard
  // output stays empty.
  const auto view32 = krsetup({"reg", "query", kProductKey, "/reg:32"});
  EXPECT_EQ(view32.status, 1);
  EXPECT_EQ(view32.out, "");
  EXPECT_EQ(view32.err, kNotFound);
}

TEST_F(RunCommandTest, OutsideWow64TheNativeViewHoldsTheValue) {
  struct Case {
    const char* how;
    std::vector<std::string> setUp;
    std::vector<std::string> runOptions;
  };
  // The order matters: `machine set` stays in force for later commands, so the override for a
  // single run has to be tried first, while the machine still has its own value.
  const Case cases[] = {
      {"fact overridden for one run", {}, {"--fact", "process.wow64=0"}},
      {"machine fact changed", {"machine", "set", "process.wow64", "0"}, {}},
  };
  for (const auto& c : cases) {
    // An empty setUp means there is nothing to prepare, and krsetup must not be called with no
    // arguments here.
    if (!c.setUp.empty()) {
      ASSERT_EQ(krsetup(c.setUp).status, 0) << c.how;
    }
    std::vector<std::string> args{"run"};
    args.insert(args.end(), c.runOptions.begin(), c.runOptions.end());
    // Options of `run` are placed ahead of the action and its properties.
    args.insert(args.end(), {"SetSharedLocation", "KR_SHARED_FOLDER=E:\\Common"});
    EXPECT_EQ(krsetup(args).status, 0) << c.how;
    EXPECT_THAT(queryProductValue("Common").out, HasSubstr("    Common    REG_SZ    E:\\Common\n")) << c.how;
    EXPECT_EQ(queryProductValue("Common", "/reg:32").status, 1) << c.how;
  }
}

TEST_F(RunCommandTest, EachRegistryActionWritesItsValueAsTheReadToolShowsIt) {
  struct Case {
    std::vector<std::string> run;
    const char* value;
    // The value line alone, without a line end; queryOutput adds the key and the blank lines
    // around it.
    std::string line;
  };
  // The inputs probe how actions read odd properties. Text after leading digits is dropped: 1abc
  // counts as 1 and gives 0x1, and 8443x gives port 8443. Type 2 gives 0x0. Port -5 makes the
  // action write the whole fallback URL, so the Portal folder is lost as well. A property that was
  // not given reads as empty: LogLocation is written with no data, and the watcher folder is just
  // XMLImportDirectory with nothing in front.
  const Case cases[] = {
      {{"SetIsPrimaryServer", "KR_SETUP_GLOBAL_TYPE=1abc"},
       "SetPrimaryOnNextServiceStart",
       "    SetPrimaryOnNextServiceStart    REG_DWORD    0x1"},
      {{"SetIsPrimaryServer", "KR_SETUP_GLOBAL_TYPE=2"},
       "SetPrimaryOnNextServiceStart",
       "    SetPrimaryOnNextServiceStart    REG_DWORD    0x0"},
      {{"SetLogLocation"}, "LogLocation", "    LogLocation    REG_SZ    "},
      {{"SetSharedLocation", "KR_SHARED_FOLDER=\\\\files\\Common Share\\"},
       "Common",
       "    Common    REG_SZ    \\\\files\\Common Share\\"},
      {{"SetDirectoryWatcherLocation", "APPDIR=C:\\Program Files (x86)\\Tallyvane\\"},
       "FileWatcherDir",
       "    FileWatcherDir    REG_SZ    C:\\Program Files (x86)\\Tallyvane\\XMLImportDirectory"},
      {{"SetDirectoryWatcherLocation"}, "FileWatcherDir", "    FileWatcherDir    REG_SZ    XMLImportDirectory"},
      {{"SetIISDefaultURL", "KR_WEB_PORT_SSL=8443x", "KR_WEB_VIR_DIR=Portal"},
       "DefaultURL",
       "    DefaultURL    REG_SZ    https://PC01:8443/Portal"},
      {{"SetIISDefaultURL", "KR_WEB_PORT_SSL=-5", "KR_WEB_VIR_DIR=Portal"},
       "DefaultURL",
       "    DefaultURL    REG_SZ    https://localhost:48111/KRVWeb"},
      {{"SetIISDefaultURL", "KR_WEB_PORT_SSL=443", "KR_WEB_VIR_DIR=tally/web"},
       "DefaultURL",
       "    DefaultURL    REG_SZ    https://PC01:443/tally/web"},
  };
  // The cases share one machine, so a later case must overwrite the value of an earlier one:
  // SetPrimaryOnNextServiceStart goes from 0x1 to 0x0.
  for (const auto& c : cases) {
    std::vector<std::string> args{"run"};
    args.insert(args.end(), c.run.begin(), c.run.end());
    const auto run = krsetup(args);
    EXPECT_EQ(run.status, 0) << c.run[0] << ": " << run.err;
    // Asking by value name keeps what earlier cases wrote out of the answer, so the whole output
    // can be compared.
    EXPECT_EQ(queryProductValue(c.value).out, queryOutput("HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane\\Tallyvane", c.line))
        << c.line;
    EXPECT_EQ(queryProductValue(c.value, "/reg:32").status, 1) << c.line;
  }
}

TEST_F(RunCommandTest, JsonGivesResultsAndFinalPropertiesWithPasswordsMasked) {
  // The injected failure makes TestAction return 1603, so the document holds one failed and one
  // successful action and the run exits with 1.
  ASSERT_EQ(krsetup({"fault", "set", "WcaInitialize", "0x80004005", "--times", "1"}).status, 0);
  const auto run = krsetup({"run", "--json", "TestAction", "SetLogLocation", "KR_LOGS_FOLDER=D:\\Logs \"quoted\"",
                            "KR_PASSWORD=Secret-1", "INSTALL_SERVICE_PASS=Secret-2", "KR_USER=sa"});
  EXPECT_EQ(run.status, 1);
  // Looks at the raw text before parsing, so a secret would be found in whatever field it turned
  // up.
  EXPECT_THAT(run.out, Not(HasSubstr("Secret-")));

  Poco::JSON::Parser parser;
  const auto document = parser.parse(run.out).extract<Poco::JSON::Object::Ptr>();
  // Pins the shape of the document: exactly `actions`, in command line order, and `properties`.
  ASSERT_EQ(document->size(), 2u);
  const auto actions = document->getArray("actions");
  ASSERT_EQ(actions->size(), 2u);
  EXPECT_EQ(actions->getObject(0)->getValue<std::string>("name"), "TestAction");
  EXPECT_EQ(actions->getObject(0)->getValue<int>("result"), 1603);
  EXPECT_EQ(actions->getObject(1)->getValue<std::string>("name"), "SetLogLocation");
  EXPECT_EQ(actions->getObject(1)->getValue<int>("result"), 0);
  const auto properties = document->getObject("properties");
  // Four properties were given and four come back, so the actions added none of their own.
  EXPECT_EQ(properties->size(), 4u);
  // The value has backslashes and quotes, which must be escaped in the output for the parser to
  // return it unchanged.
  EXPECT_EQ(properties->getValue<std::string>("KR_LOGS_FOLDER"), "D:\\Logs \"quoted\"");
  EXPECT_EQ(properties->getValue<std::string>("KR_USER"), "sa");
  // The mask is ten asterisks for a value of eight characters, so it does not show the length.
  // INSTALL_SERVICE_PASS is masked too, although its name lacks the full word, while KR_USER stays
  // readable.
  EXPECT_EQ(properties->getValue<std::string>("KR_PASSWORD"), "**********");
  EXPECT_EQ(properties->getValue<std::string>("INSTALL_SERVICE_PASS"), "**********");
}

TEST_F(RunCommandTest, LogFileIsAnInstallerStyleVerboseLogWithoutSecrets) {
  const auto logFile = (home() / "install.log").string();
  const auto run = krsetup({"run", "--log", logFile, "SetLogLocation", "TestAction", "KR_LOGS_FOLDER=D:\\Logs",
                            "KR_SERVICE_PASSWORD=Secret-3"});
  EXPECT_EQ(run.status, 0) << run.err;
  // Binary mode keeps the \r\n line ends as they are in the file, and the expected lines below
  // include them.
  std::ifstream in(logFile, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string log = text.str();
  // Each line is looked for on its own, wherever it stands. As in Windows Installer logs, "Return
  // value 1" means success, although the command prints 0 for the same action.
  for (const char* line : {
           "PROPERTY CHANGE: Adding KR_LOGS_FOLDER property. Its value is 'D:\\Logs'.\r\n",
           "PROPERTY CHANGE: Adding KR_SERVICE_PASSWORD property. Its value is '**********'.\r\n",
           "Doing action: SetLogLocation\r\n",
           "registry: HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane\\Tallyvane\\LogLocation = REG_SZ D:\\Logs\r\n",
           "Action ended: SetLogLocation. Return value 1.\r\n",
           "TestAction:  Initialized.\r\n",
           "Action ended: TestAction. Return value 1.\r\n",
           "Property(S): KR_LOGS_FOLDER = D:\\Logs\r\n",
           "=== Verbose logging stopped ===\r\n",
       })
    EXPECT_THAT(log, HasSubstr(line));
  // The secret must be missing from the entire log, both where the property is added and where the
  // final properties are listed.
  EXPECT_THAT(log, Not(HasSubstr("Secret-3")));
  EXPECT_LT(log.find("Doing action: SetLogLocation"), log.find("Doing action: TestAction"));
}

TEST_F(RunCommandTest, LogFileThatCannotBeWrittenStopsTheRunBeforeAnyAction) {
  // The parent folder does not exist, so the log cannot be created there.
  const auto run = krsetup(
      {"run", "--log", (home() / "no-such-folder" / "x.log").string(), "SetLogLocation", "KR_LOGS_FOLDER=D:\\Logs"});
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("cannot write the log file"));
  // The product key was never created, which shows that SetLogLocation did not run.
  EXPECT_EQ(krsetup({"reg", "query", kProductKey}).status, 1);
}

TEST_F(RunCommandTest, ExitStatusIsZeroOnlyWhenEveryActionReturnedZero) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* output;
  };
  // The second case answers the message box with Cancel and still expects 0: the answer is shown
  // in the output but does not make the action fail.
  const Case cases[] = {
      {{"run", "TestAction", "SetLogLocation"}, 0, "TestAction: 0\n"},
      {{"run", "--answer", "cancel", "TestAction"}, 0, "message box [Debug] This is a test DLL -> Cancel\n"},
  };
  for (const auto& c : cases) {
    const auto run = krsetup(c.args);
    EXPECT_EQ(run.status, c.status) << c.args[1];
    EXPECT_THAT(run.out, HasSubstr(c.output)) << c.args[1];
  }
  // This is 0x80004005 written as a signed 32-bit decimal: 2147500037 - 4294967296 = -2147467259.
  // The expected log line shows it in hexadecimal again.
  ASSERT_EQ(krsetup({"fault", "set", "WcaInitialize", "-2147467259"}).status, 0);
  const auto failed = krsetup({"run", "TestAction", "SetLogLocation"});
  EXPECT_EQ(failed.status, 1);
  // A failed action does not end the run. SetLogLocation follows and returns 0, yet the exit
  // status remains 1.
  EXPECT_THAT(failed.out, HasSubstr("TestAction: 1603\n    log TestAction:  Error 0x80004005: Failed to initialize\n"
                                    "SetLogLocation: 0\n"));
  // TestAction shows its message box only after it has initialized, so the failure must leave no
  // trace of one.
  EXPECT_THAT(failed.out, Not(HasSubstr("message box")));
}

// A secret property comes from standard input, one line per option in their order, and
// never stands on the command line or in the output.
TEST_F(RunCommandTest, PropertiesCanComeFromStandardInput) {
  // The last argument of krsetup is the standard input. Its lines go to the options in turn:
  // Secret-6 to KR_PASSWORD, kruser to KR_USER. One line ends in \r\n and the other in \n.
  const auto run = krsetup(
      {"run", "--json", "--property-stdin", "KR_PASSWORD", "--property-stdin", "KR_USER", "SetDatabaseConnection",
       "KR_DATABASE_SERVER=dbhost", "KR_DATABASE_CATALOG=Tallyvane", "KR_REMOTE_DB_AUTH_TYPE=2"},
      "Secret-6\r\nkruser\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, Not(HasSubstr("Secret-")));
  EXPECT_THAT(run.out, HasSubstr("\"KR_USER\":\"kruser\""));
  EXPECT_THAT(run.out, HasSubstr("\"KR_PASSWORD\":\"**********\""));
  // Shows that the action itself received the property read from standard input, not only the JSON
  // report.
  EXPECT_THAT(krsetup({"reg", "query", kProductKey, "/v", "Username"}).out, HasSubstr("kruser"));

  struct Case {
    std::vector<std::string> args;
    std::string input;
    const char* message;
  };
  // The first case supplies one line for two options. In the second, \xff is a byte that never
  // occurs in UTF-8. In the third, the hyphen makes the name invalid.
  const Case cases[] = {
      {{"run", "--property-stdin", "KR_PASSWORD", "--property-stdin", "KR_USER", "SetLogLocation"},
       "Secret-7\n",
       "standard input ended before the value of KR_USER"},
      {{"run", "--property-stdin", "KR_PASSWORD", "SetLogLocation"}, "Secret-\xff\n", "is not valid UTF-8"},
      {{"run", "--property-stdin", "KR-PASSWORD", "SetLogLocation"}, "", "'KR-PASSWORD' is not a property name"},
  };
  for (const auto& c : cases) {
    const auto refused = krsetup(c.args, c.input);
    EXPECT_NE(refused.status, 0) << c.message;
    EXPECT_THAT(refused.err, HasSubstr(c.message));
    // The error names the property but must not quote its value, on either stream.
    EXPECT_THAT(refused.err + refused.out, Not(HasSubstr("Secret-"))) << c.message;
  }
}

TEST_F(RunCommandTest, MistakesOnTheCommandLineAreRefusedBeforeAnythingRuns) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // An argument with an equals sign is taken as a property, so 1ST=x and =D:\Logs are refused for
  // their names, the latter for an empty one. Arguments are counted from `run` as 1, which makes
  // the property after the action number 3. The byte \xc3 needs a continuation byte but is
  // followed by L, and \xed\xa0\x80 would encode a surrogate, which UTF-8 forbids.
  const Case cases[] = {
      {{"run", "SetLogLocation", "NoSuchAction", "KR_LOGS_FOLDER=D:\\Logs"}, "unknown action 'NoSuchAction'"},
      {{"run", "SetLogLocation", "1ST=x", "KR_LOGS_FOLDER=D:\\Logs"}, "'1ST' is not a property name"},
      {{"run", "SetLogLocation", "=D:\\Logs"}, "'' is not a property name"},
      {{"run", "SetLogLocation", "KR-PASSWORD=Secret-4"}, "'KR-PASSWORD' is not a property name"},
      {{"run", "KR_LOGS_FOLDER=D:\\Logs"}, "name at least one action"},
      {{"run", "--bogus", "SetLogLocation"}, "unknown option --bogus"},
      {{"run", "--mode", "SIDEWAYS", "SetLogLocation"}, "unknown run mode 'SIDEWAYS'"},
      {{"run", "--answer", "maybe", "SetLogLocation"}, "--answer takes ok, cancel, yes or no"},
      {{"run", "SetLogLocation", "--log"}, "--log needs a value"},
      {{"run", "SetLogLocation", "KR_PASSWORD=\xff\xfeSecret-5"},
       "argument 3 (the value of KR_PASSWORD) is not valid UTF-8"},
      {{"run", "SetLog\xc3Location"}, "argument 2 is not valid UTF-8"},
      {{"run", "SetLogLocation", "KR_LOGS_FOLDER=D:\\\xed\xa0\x80"}, "argument 3 (the value of KR_LOGS_FOLDER) is not"},
  };
  for (const auto& c : cases) {
    const auto run = krsetup(c.args);
    // Status 2 marks a mistake on the command line, as opposed to 1 for a run that failed.
    EXPECT_EQ(run.status, 2) << c.message;
    EXPECT_THAT(run.err, HasSubstr(c.message));
    EXPECT_THAT(run.err, Not(HasSubstr("Secret-"))) << c.message;
    EXPECT_EQ(run.out, "") << c.message;
  }
  // Checked once after all cases. Many of them name the valid SetLogLocation, so a single action
  // that had run would have created the key.
  EXPECT_EQ(krsetup({"reg", "query", kProductKey}).status, 1) << "a refused run must change nothing";
}

TEST_F(RunCommandTest, LongPropertyValueIsKeptWholeAndActionsReadWhatFitsTheirBuffers) {
  // 3 + 99997 gives 100000 characters.
  const std::string value = "D:\\" + std::string(99997, 'v');
  const auto run = krsetup({"run", "--json", "SetLogLocation", "KR_LOGS_FOLDER=" + value});
  ASSERT_EQ(run.status, 0) << run.err;
  Poco::JSON::Parser parser;
  const auto document = parser.parse(run.out).extract<Poco::JSON::Object::Ptr>();
  EXPECT_EQ(document->getObject("properties")->getValue<std::string>("KR_LOGS_FOLDER"), value);
  EXPECT_EQ(queryProductValue("LogLocation").out, queryOutput("HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane\\Tallyvane",
                                                              "    LogLocation    REG_SZ    " + value.substr(0, 259)));
}

TEST_F(RunCommandTest, NonAsciiTextTravelsWhole) {
  // Mixes characters of two, three and four UTF-8 bytes; the last one also needs a surrogate pair
  // in UTF-16.
  const std::string folder = "D:\\Journaux d’été\\日本語\\😀";
  const auto run = krsetup({"run", "--json", "SetLogLocation", "KR_LOGS_FOLDER=" + folder});
  ASSERT_EQ(run.status, 0) << run.err;
  Poco::JSON::Parser parser;
  const auto document = parser.parse(run.out).extract<Poco::JSON::Object::Ptr>();
  EXPECT_EQ(document->getObject("properties")->getValue<std::string>("KR_LOGS_FOLDER"), folder);
  EXPECT_THAT(queryProductValue("LogLocation").out, HasSubstr("    LogLocation    REG_SZ    " + folder + "\n"));
}

TEST_F(RunCommandTest, PerUserMachineIsCreatedOnFirstUse) {
  // An empty KR_MACHINE names no machine, so the command falls back to the one under the user's
  // home.
  environment_["KR_MACHINE"] = "";
  const auto run = krsetup({"run", "SetLogLocation", "KR_LOGS_FOLDER=D:\\Logs"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(std::filesystem::is_regular_file(home() / ".local/share/krsetup/machine/machine.db"));
  EXPECT_THAT(queryProductValue("LogLocation").out, HasSubstr("D:\\Logs"));
  // Pointing back at the test's own machine shows that the value went to the per-user one only.
  environment_["KR_MACHINE"] = machineRoot().string();
  EXPECT_EQ(queryProductValue("LogLocation").status, 1) << "the test's own machine is another one";
}

TEST_F(RunCommandTest, TheMachineNamedForTheRunIsOpenWhileTheLibraryLoads) {
  // What the library reads while it loads (the machine's clock) comes from this machine, and
  // no per-user machine is opened or created for it.
  environment_["KR_MACHINE"] = "";
  // The machine is named by --machine alone, since KR_MACHINE is empty.
  const auto run = krsetup({"run", "--machine", machineRoot().string(), "SetLogLocation", "KR_LOGS_FOLDER=D:\\Logs"});
  EXPECT_EQ(run.status, 0) << run.err;
  // Checks for the folder, not just the database file, so even a half-made per-user machine would
  // be noticed.
  EXPECT_FALSE(std::filesystem::exists(home() / ".local/share/krsetup/machine"));
}

}  // namespace
