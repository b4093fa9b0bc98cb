// The main road of a server installation through krsetup, as a user runs it: the product
// database made with `krsetup sql create-database`, the stored connection, and the
// server's install state from the start of the installation to its end.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "HostProcess.h"

namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;

// The server, the instance and, after the @, the catalog, in the one operand that `krsetup sql
// run` takes. SetDatabaseConnection gets the same three as two properties, KR_DATABASE_SERVER and
// KR_DATABASE_CATALOG, so a change here must be made there too.
constexpr const char* kDatabase = "(local)\\KRV@Tallyvane";
constexpr const char* kPassword = "Xq7-main-road";

class MainRoadTest : public kr::test::HostTest {
 protected:
  // The computer name comes first because the Services row inserted below carries it as
  // NetBIOSName, which is how the actions find their own row. A fatal failure in SetUp keeps the
  // test body from running, so no test starts with half a database.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(setComputerName("SRV01"));
    const auto created = krsetup({"sql", "create-database", "KRV", "Tallyvane", "--schema-version", "1702"});
    ASSERT_EQ(created.status, 0) << created.err;
    // 9472 is 8192 + 1024 + 256. Starting with several bits set lets the tests see which ones an
    // action clears and which it leaves alone.
    ASSERT_EQ(sql("INSERT INTO Services (Type, Version, NetBIOSName, Active, ConditionBits) "
                  "VALUES (3, '17.2', 'SRV01', 1, 9472)"),
              "(1 rows affected)\n");
    // The login gets the same password that storeConnection later hands to SetDatabaseConnection;
    // if the two differed, the stored connection could not log in.
    ASSERT_EQ(
        krsetup({"sql", "login", "add", "KRV", "tallyvane", "--password-stdin"}, std::string(kPassword) + "\n").status,
        0);
  }

  // Checks with EXPECT because ASSERT macros work only in functions that return void. A failed
  // statement is therefore reported, and its output still goes back to the caller's own
  // comparison.
  std::string sql(const std::string& statement) {
    const auto result = krsetup({"sql", "run", kDatabase, statement});
    EXPECT_EQ(result.status, 0) << result.err;
    return result.out;
  }

  // The arguments are taken by value, so putting "run" in front of them does not touch the
  // caller's list.
  kr::test::HostResult run(std::vector<std::string> args) {
    args.insert(args.begin(), "run");
    return krsetup(args);
  }

  void storeConnection() {
    const auto stored =
        run({"SetDatabaseConnection", "KR_DATABASE_SERVER=(local)\\KRV", "KR_DATABASE_CATALOG=Tallyvane",
             "KR_REMOTE_DB_AUTH_TYPE=2", "KR_USER=tallyvane", std::string("KR_PASSWORD=") + kPassword});
    ASSERT_EQ(stored.status, 0) << stored.err;
    // The action reports what it did, and the password must not turn up in clear text in that
    // report.
    EXPECT_THAT(stored.out, Not(HasSubstr(kPassword)));
  }

  // Asks for the 64-bit view by name, so the result does not depend on which view is the default
  // one.
  std::string productKey() { return krsetup({"reg", "query", "HKLM\\SOFTWARE\\Corvane\\Tallyvane", "/reg:64"}).out; }
};

TEST_F(MainRoadTest, CreateDatabaseMakesTheProductTables) {
  // The version is the one SetUp gave to create-database. The hash column is still empty here; it
  // is filled by the time SetServiceInstallComplete has run, as the next test shows.
  EXPECT_EQ(sql("SELECT Version, SignatureHash FROM _DB_STATS"), "Version\tSignatureHash\n1702\t\n(1 row)\n");
  EXPECT_THAT(sql("SELECT COUNT(*) AS n FROM AdminNotifications"), HasSubstr("n\n0\n"));
  // Creating the same database a second time must fail and leave the first one in place, not start
  // it afresh.
  const auto again = krsetup({"sql", "create-database", "KRV", "Tallyvane"});
  EXPECT_EQ(again.status, 1);
  EXPECT_THAT(again.err, HasSubstr("exists"));
}

TEST_F(MainRoadTest, TheInstallationIsRecordedInTheDatabaseAndTheProductKey) {
  storeConnection();
  ASSERT_EQ(run({"SetServiceHasStartedInstalling"}).status, 0);
  // From 9472 to 8200: the bits 1024 and 256 are cleared, 8 is set and 8192 is kept.
  EXPECT_THAT(sql("SELECT ConditionBits FROM Services"), HasSubstr("\n8200\n"));
  // Completion runs twice because a repeated run must end in the same state: the bits stay at 8208
  // and there is still just one notification row.
  for (int pass = 0; pass < 2; ++pass) {
    const auto completed = run({"SetServiceInstallComplete", "KR_RebootRequired=1"});
    ASSERT_EQ(completed.status, 0) << completed.err;
    EXPECT_THAT(completed.out, HasSubstr("LastServerRebootRequired = REG_DWORD 0x"));
  }
  // From 8200 to 8208: the bit 8 set at the start gives way to 16, and 8192 is kept again.
  EXPECT_THAT(sql("SELECT ConditionBits FROM Services"), HasSubstr("\n8208\n"));
  const std::string notifications =
      sql("SELECT Type, PrinterID, ServiceID, Error, ErrorInfo, LastUpdateUTC FROM AdminNotifications");
  // The pattern has to match the whole output, so its closing "(1 row)" also proves that the
  // second pass added no second notification. Only the time is left open, since it changes with
  // each run.
  EXPECT_THAT(notifications, MatchesRegex("Type\tPrinterID\tServiceID\tError\tErrorInfo\tLastUpdateUTC\n"
                                          "3\tNULL\t1\t0\t0\t[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8}\n\\(1 row\\)\n"));
  EXPECT_THAT(sql("SELECT SignatureHash FROM _DB_STATS"), MatchesRegex("SignatureHash\n[0-9A-F]{8}\n\\(1 row\\)\n"));
  const std::string key = productKey();
  // MatchesRegex compares the whole text, so the groups on both sides take up the rest of the key,
  // newlines included. The stored password must be a run of at least 80 hexadecimal digits, and
  // the next check makes sure the clear text is nowhere in the key.
  EXPECT_THAT(key, MatchesRegex("(.|\n)*Password    REG_SZ    [0-9A-F]{80,}\n(.|\n)*"));
  EXPECT_THAT(key, Not(HasSubstr(kPassword)));
  EXPECT_THAT(key, HasSubstr("Username    REG_SZ    tallyvane"));
}

TEST_F(MainRoadTest, ADatabaseThatIsDownFailsNoActionAndIsLogged) {
  storeConnection();
  // The fault is set on the general connect point and on the np, tcp and lpc ones, so that no
  // other way of connecting gets through. 10061 is the Winsock error for a refused connection.
  for (const char* point : {"sql.connect", "sql.connect.np", "sql.connect.tcp", "sql.connect.lpc"})
    ASSERT_EQ(krsetup({"fault", "set", point, "10061"}).status, 0);
  // The action must end with 0 although it cannot reach the database; the failure shows up only in
  // the log read below.
  EXPECT_EQ(run({"SetServiceHasStartedInstalling"}).status, 0);
  const auto completed = run({"SetServiceInstallComplete", "KR_RebootRequired=1"});
  EXPECT_EQ(completed.status, 0);
  EXPECT_THAT(completed.out, HasSubstr("LastServerRebootRequired = REG_DWORD 0x"));
  // The faults go before the row is read back, so that the check's own query does not run into
  // them.
  ASSERT_EQ(krsetup({"fault", "clear"}).status, 0);
  // Still the value from SetUp: neither of the two actions reached the row.
  EXPECT_THAT(sql("SELECT ConditionBits FROM Services"), HasSubstr("\n9472\n"));
  // The library's default log folder, seen from the host: drive C of the machine is the folder
  // drive_c below its root.
  std::ifstream file(machineRoot() / "drive_c" / "Windows" / "SysWOW64" / "Logs" / "KRLogging.log");
  // The extra parentheses around the first iterator are needed: without them the line would
  // declare a function named log instead of reading the file.
  const std::string log((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_THAT(log, HasSubstr("- Error: < Database > : "));
  EXPECT_THAT(log, HasSubstr("(10061) ON COMMAND"));
}

// The server's row is found as SQL Server's default collation finds it, whatever the
// computer's name: trailing blanks and the case of any letter do not count.
struct NamedServer {
  const char* label;
  const char* computer;
  const char* row;
};

// GoogleTest finds this by argument lookup and uses it to print a parameter. The label is plain
// ASCII, unlike some of the names in the structure.
void PrintTo(const NamedServer& server, std::ostream* out) { *out << server.label; }

// Derives from HostTest and not from MainRoadTest, whose SetUp would already have named the
// computer SRV01 and inserted a row for it.
class NamedServerRoadTest : public kr::test::HostTest, public ::testing::WithParamInterface<NamedServer> {};

TEST_P(NamedServerRoadTest, StartingTheInstallationMarksTheServersRow) {
  ASSERT_NO_FATAL_FAILURE(setComputerName(GetParam().computer));
  ASSERT_EQ(krsetup({"sql", "create-database", "KRV", "Tallyvane"}).status, 0);
  // The row's name travels as a bound parameter and not inside the statement text, so the trailing
  // blank and the non-ASCII letters need no quoting in SQL.
  const auto inserted = krsetup({"sql", "run", kDatabase,
                                 "INSERT INTO Services (Type, Version, NetBIOSName, Active, ConditionBits) "
                                 "VALUES (3, '17.2', :name, 1, 0)",
                                 "--param", std::string("name=") + GetParam().row});
  ASSERT_EQ(inserted.status, 0) << inserted.err;
  ASSERT_EQ(
      krsetup({"sql", "login", "add", "KRV", "tallyvane", "--password-stdin"}, std::string(kPassword) + "\n").status,
      0);
  const auto stored =
      krsetup({"run", "SetDatabaseConnection", "KR_DATABASE_SERVER=(local)\\KRV", "KR_DATABASE_CATALOG=Tallyvane",
               "KR_REMOTE_DB_AUTH_TYPE=2", "KR_USER=tallyvane", std::string("KR_PASSWORD=") + kPassword});
  ASSERT_EQ(stored.status, 0) << stored.err;
  ASSERT_EQ(krsetup({"run", "SetServiceHasStartedInstalling"}).status, 0);
  const auto bits = krsetup({"sql", "run", kDatabase, "SELECT ConditionBits FROM Services"});
  // The row starts at 0, so 8 can only appear if the action matched the row to the computer's
  // name. With no match the query would still succeed and show 0.
  EXPECT_THAT(bits.out, HasSubstr("\n8\n")) << bits.err;
}

// The names are UTF-8 bytes: C3 9C and C3 BC are the upper and lower case of U with umlaut, C3 89
// and C3 A9 those of E with acute. Each hexadecimal escape ends at the next letter because N, T
// and t are not hexadecimal digits; a name going on with A to F would need its literal split
// there.
INSTANTIATE_TEST_SUITE_P(Names, NamedServerRoadTest,
                         ::testing::Values(NamedServer{"TrailingBlank", "SRV7", "SRV7 "},
                                           NamedServer{"UmlautInAnotherCase", "M\xC3\x9CNCHEN", "M\xC3\xBCNCHEN"},
                                           NamedServer{"AccentInAnotherCase", "\xC3\x89TAGE", "\xC3\xA9tage"}),
                         [](const ::testing::TestParamInfo<NamedServer>& info) {
                           // The label becomes part of the test's name, so it must be unique and
                           // made of letters, digits and underscores only.
                           return std::string(info.param.label);
                         });

}  // namespace

namespace {

namespace fs = std::filesystem;

// Every file of a folder tree with its contents.
std::map<std::string, std::string> treeOf(const fs::path& root) {
  // A map sorts by path, so two snapshots compare equal whatever order the directory iterator
  // visits the entries in.
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::ifstream in(entry.path(), std::ios::binary);
    // Folders get a fixed text in place of contents, so that a newly created folder, even an empty
    // one, still makes the trees differ.
    tree[entry.path().string()] =
        entry.is_directory() ? "(folder)" : std::string(std::istreambuf_iterator<char>(in), {});
  }
  return tree;
}

class ReadOnlyMainRoadTest : public MainRoadTest {
 protected:
  // The folder keeps its execute permission because without it nothing inside could be opened, not
  // even for reading. SetUp and any other preparation must be finished before this is called.
  void makeReadOnly() {
    const auto readOnly = fs::perms::owner_read | fs::perms::owner_exec;
    fs::permissions(machineRoot() / "machine.db", fs::perms::owner_read);
    fs::permissions(machineRoot(), readOnly);
  }
  // Runs after a failed test as well and gives the write permissions back, so that the machine
  // folder can be removed again. The error_code overloads keep a failure here from throwing.
  void TearDown() override {
    std::error_code ec;
    fs::permissions(machineRoot(), fs::perms::owner_all, ec);
    fs::permissions(machineRoot() / "machine.db", fs::perms::owner_read | fs::perms::owner_write, ec);
  }
};

// Whatever the host's permissions let through (the tests may run as root), a read-only
// machine is read and never changed: not its registry, drives, log or databases.
TEST_F(ReadOnlyMainRoadTest, ActionsOnAReadOnlyMachineChangeNothing) {
  storeConnection();
  // The target folder of --save exists beforehand, so the batch file cannot fail to appear merely
  // because its folder is missing.
  fs::create_directories(machineRoot() / "drive_c" / "Deploy");
  makeReadOnly();
  const auto before = treeOf(machineRoot());
  // Each action would normally write somewhere else: the database row, the registry value, the log
  // location or the saved batch file. On a read-only machine they still end with 0 and say on
  // standard error that it is read-only.
  for (const std::vector<std::string>& actions :
       {std::vector<std::string>{"SetServiceHasStartedInstalling"},
        {"SetServiceInstallComplete", "KR_RebootRequired=1"},
        {"SetLogLocation", "KR_LOGS_FOLDER=\\Logs"},
        {"--save", "C:\\Deploy\\Silent.bat", "CreateSilentInstallCommand", "AI_SETUPEXEPATH=C:\\Media\\Setup.exe",
         "KR_FEATURE_TRACKING=1", "KR_DATABASE_SERVER=(local)\\KRV", "KR_DATABASE_CATALOG=Tallyvane",
         "KR_REMOTE_DB_AUTH_TYPE=2", "KR_USER=tallyvane", "KR_PASSWORD=pw"}}) {
    const auto result = run(actions);
    EXPECT_EQ(result.status, 0) << actions[0] << ": " << result.err;
    EXPECT_THAT(result.err, HasSubstr("is read-only")) << actions[0];
  }
  EXPECT_THAT(sql("SELECT ConditionBits FROM Services"), HasSubstr("\n9472\n"));
  // Commands that exist only to change the machine are refused with 1, unlike the actions above.
  // The input holds the password twice for `account add`; both commands are given the same text.
  for (const std::vector<std::string>& change :
       {std::vector<std::string>{"account", "add", "svc"}, {"sql", "create-database", "KRV", "Other"}}) {
    const auto refused = krsetup(change, "Pa55word\nPa55word\n");
    EXPECT_EQ(refused.status, 1) << change[0];
    EXPECT_THAT(refused.err,
                HasSubstr("ERROR: Access is denied. The machine folder " + machineRoot().string() + " is read-only"))
        << change[0];
  }
  // The snapshot was taken after makeReadOnly, so it covers the actions, the refused commands and
  // the query in between. File contents are compared too, so a rewritten database or log would
  // show.
  EXPECT_EQ(treeOf(machineRoot()), before);
}

}  // namespace
