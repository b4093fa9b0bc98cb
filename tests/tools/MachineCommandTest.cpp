// `krsetup machine` and `krsetup fault`, and how the host treats machine folders that are
// read-only, damaged or only half there.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "HostProcess.h"
#include "machine/SqliteDb.h"

namespace {

namespace fs = std::filesystem;
using kr::test::HostTest;
using ::testing::HasSubstr;
using ::testing::Not;

// SetLogLocation stores LogLocation under this key, so a query on it shows whether an action
// reached the registry.
constexpr const char* kKey = "HKLM\\SOFTWARE\\Corvane\\Tallyvane";

// Binary mode keeps the bytes as they are, so two results can be compared to show that a file did
// not change. A file that cannot be opened gives an empty string, not a failure.
std::string contentsOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class MachineCommandTest : public HostTest {
 protected:
  // The folder loses its write permission as well as the state file, since SQLite places its -wal
  // and -shm files beside the database. The execute bits stay, because without them nothing in the
  // folder could be opened.
  static void makeReadOnly(const fs::path& root) {
    fs::permissions(root / "machine.db", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(root, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  }

  // googletest calls this before it destroys the fixture, so the folder behind home() still
  // exists.
  void TearDown() override {
    // Let the temporary folder go again after a test made the machine read-only.
    std::error_code ec;
    // Removing an entry needs write permission on the folder that holds it, so folders get it back
    // as well as files. The add option keeps the bits already set.
    for (const auto& entry : fs::recursive_directory_iterator(home(), ec))
      fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add, ec);
  }
};

// Each krsetup call is a process of its own, so an armed fault and its remaining count have to be
// kept in the machine. The first run uses up the one IsWow64Process failure and the second run no
// longer meets it.
TEST_F(MachineCommandTest, FaultPointsAreArmedCountedDownAndCleared) {
  const auto armed = krsetup({"fault", "set", "IsWow64Process", "5", "--times", "1"});
  EXPECT_EQ(armed.status, 0) << armed.err;
  EXPECT_EQ(armed.out, "armed IsWow64Process -> 5 (1 more)\n");
  // The code is given in hexadecimal and listed in decimal first: 0x80004005 = 2147483648 + 16384
  // + 5 = 2147500037. Without --times the fault has no count to run down.
  EXPECT_EQ(krsetup({"fault", "set", "WcaInitialize", "0x80004005"}).status, 0);
  EXPECT_EQ(krsetup({"fault", "list"}).out,
            "IsWow64Process -> 5 (1 more)\nWcaInitialize -> 2147500037 (0x80004005) (until cleared)\n");
  EXPECT_THAT(krsetup({"machine", "show"}).out, HasSubstr("fault          IsWow64Process -> 5 (1 more)\n"));

  // The failed WOW64 query sends the first write to the 32-bit process's own view.
  EXPECT_EQ(krsetup({"run", "SetLogLocation", "KR_LOGS_FOLDER=D:\\First"}).status, 0);
  // The count is used up by now, so this write lands in the 64-bit view. D:\First remaining in the
  // 32-bit view shows that the two runs wrote to different places.
  EXPECT_EQ(krsetup({"run", "SetLogLocation", "KR_LOGS_FOLDER=D:\\Second"}).status, 0);
  EXPECT_THAT(krsetup({"reg", "query", kKey, "/reg:32"}).out, HasSubstr("D:\\First"));
  EXPECT_THAT(krsetup({"reg", "query", kKey, "/reg:64"}).out, HasSubstr("D:\\Second"));
  EXPECT_EQ(krsetup({"fault", "list"}).out, "WcaInitialize -> 2147500037 (0x80004005) (until cleared)\n");

  // A well-formed command that finds nothing to clear ends with 1; the malformed commands of the
  // next test end with 2.
  const auto unknown = krsetup({"fault", "clear", "NoSuchPoint"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_THAT(unknown.err, HasSubstr("no fault point 'NoSuchPoint' is armed"));
  // The name is matched without regard to case, and the answer uses the fault point's own
  // spelling.
  EXPECT_EQ(krsetup({"fault", "clear", "wcainitialize"}).out, "cleared WcaInitialize\n");
  EXPECT_EQ(krsetup({"fault", "list"}).out, "no fault point is armed\n");
  EXPECT_THAT(krsetup({"run", "TestAction"}).out, HasSubstr("message box [Debug] This is a test DLL -> OK"));

  // Two faults are armed so that a `clear` without a name that removed only one of them would show
  // in the list.
  EXPECT_EQ(krsetup({"fault", "set", "sql.execute", "1"}).status, 0);
  EXPECT_EQ(krsetup({"fault", "set", "getversionexw", "2"}).out, "armed GetVersionExW -> 2 (until cleared)\n");
  EXPECT_EQ(krsetup({"fault", "clear"}).out, "cleared every fault point\n");
  EXPECT_EQ(krsetup({"fault", "list"}).out, "no fault point is armed\n");
}

TEST_F(MachineCommandTest, BadFaultCommandsAreRefused) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // The code must fit in 32 bits: 0x100000000 is 4294967296, one more than the largest such value.
  // IsWow64Proces lacks its last letter, which shows that a mistyped name is refused instead of
  // being armed without effect.
  const Case cases[] = {
      {{"fault"}, "name what to do: set, clear or list"},
      {{"fault", "arm", "X", "1"}, "unknown fault command 'arm'"},
      {{"fault", "set", "X"}, "fault set takes NAME CODE"},
      {{"fault", "set", "X", "five"}, "the code 'five' is not a whole number"},
      {{"fault", "set", "X", "0x100000000"}, "the code '0x100000000' is not a whole number"},
      {{"fault", "set", "X", "5", "--times", "0"}, "--times '0' is not a whole number from 1"},
      {{"fault", "set", "X", "5", "--times", "2x"}, "--times '2x' is not a whole number"},
      {{"fault", "set", "IsWow64Proces", "5"},
       "no fault point is named 'IsWow64Proces'; the fault points are CFile::Close, CFile::Open"},
      {{"fault", "list", "extra"}, "fault list takes no operands"},
      {{"fault", "set", "X", "5", "--often"}, "unknown option --often"},
  };
  for (const auto& c : cases) {
    const auto result = krsetup(c.args);
    EXPECT_EQ(result.status, 2) << c.message;
    EXPECT_THAT(result.err, HasSubstr(c.message));
  }
  // Looked at once after the loop: a refused command that had armed its fault all the same would
  // appear here.
  EXPECT_EQ(krsetup({"fault", "list"}).out, "no fault point is armed\n");
}

// The fixture's KR_MACHINE names the default machine, and the option or the operand must win over
// it. Each change goes to the other machine, and reading both shows which one was really used.
TEST_F(MachineCommandTest, MachineIsNamedByOptionOperandOrEnvironment) {
  const fs::path other = home() / "other";
  EXPECT_EQ(krsetup({"machine", "init", "--machine", other.string()}).status, 0);
  // The default machine shows 1 here, so a 0 in the output can only come from the other machine.
  EXPECT_EQ(krsetup({"machine", "set", "process.elevated", "0", "--machine", other.string()}).status, 0);
  EXPECT_THAT(krsetup({"machine", "show", other.string()}).out, HasSubstr("process.elevated = 0\n"));
  EXPECT_THAT(krsetup({"machine", "show", "--machine", other.string()}).out, HasSubstr("process.elevated = 0\n"));
  EXPECT_THAT(krsetup({"machine", "show"}).out, HasSubstr("process.elevated = 1\n"));
  // The option is accepted between `reg` and its subcommand as well as at the end, as in the next
  // query.
  EXPECT_EQ(krsetup({"reg", "--machine", other.string(), "add", kKey, "/v", "V", "/d", "x", "/f"}).status, 0);
  EXPECT_EQ(krsetup({"reg", "query", kKey, "/v", "V", "--machine", other.string()}).status, 0);
  EXPECT_EQ(krsetup({"reg", "query", kKey, "/v", "V"}).status, 1);
  EXPECT_EQ(krsetup({"fault", "set", "sql.execute", "1", "--machine", other.string()}).status, 0);
  EXPECT_EQ(krsetup({"fault", "list"}).out, "no fault point is armed\n");

  const auto again = krsetup({"machine", "init", other.string()});
  EXPECT_EQ(again.status, 1);
  EXPECT_THAT(again.err, HasSubstr("a machine already exists in " + other.string()));
  // The value added before the second init is still there, so the refusal left the existing
  // machine alone.
  EXPECT_EQ(krsetup({"reg", "query", kKey, "/v", "V", "--machine", other.string()}).status, 0);

  // Naming the machine twice is a usage error even when both names agree, hence 2 and not 1.
  const auto both = krsetup({"machine", "show", other.string(), "--machine", other.string()});
  EXPECT_EQ(both.status, 2);
  EXPECT_THAT(both.err, HasSubstr("too many operands"));
}

// The service gets a stop time so that it does not reach STOPPED at once; the waits inside
// DisableZORuruzur have to carry the virtual clock past it. The clock must also last from one
// krsetup process to the next.
TEST_F(MachineCommandTest, AClockSwitchedToVirtualTimeIsMovedByTheWaitsOfTheActions) {
  ASSERT_EQ(krsetup({"machine", "set", "clock.mode", "virtual"}).status, 0);
  ASSERT_EQ(
      krsetup({"sc", "create", "ZORuruzur", "binPath=", "C:\\zo.exe", "start=", "auto", "stoptime=", "3000"}).status,
      0);
  ASSERT_EQ(krsetup({"sc", "start", "ZORuruzur"}).status, 0);
  // Switching again keeps the clock where it is: the service started on it still runs.
  ASSERT_EQ(krsetup({"machine", "set", "clock.mode", "virtual"}).status, 0);
  const auto run = krsetup({"run", "DisableZORuruzur"});
  EXPECT_EQ(run.status, 0) << run.err;
  // Start type and state are checked apart, because a service can be disabled and still be
  // running.
  EXPECT_THAT(krsetup({"sc", "qc", "ZORuruzur"}).out, HasSubstr("START_TYPE         : 4   DISABLED"));
  EXPECT_THAT(krsetup({"sc", "query", "ZORuruzur"}).out, HasSubstr("STATE              : 1  STOPPED"));
  EXPECT_THAT(krsetup({"machine", "show"}).out, HasSubstr("clock.mode = virtual\n"));
}

TEST_F(MachineCommandTest, ReadOnlyMachineCanBeShownAndQueriedButNotChanged) {
  // Written while the machine can still change, so that the later queries have a value to find and
  // the byte comparison has a state worth keeping.
  ASSERT_EQ(krsetup({"run", "SetLogLocation", "KR_LOGS_FOLDER=D:\\Logs"}).status, 0);
  const fs::path state = machineRoot() / "machine.db";
  const std::string before = contentsOf(state);
  makeReadOnly(machineRoot());

  EXPECT_THAT(krsetup({"machine", "show"}).out, HasSubstr("(read-only)"));
  EXPECT_THAT(krsetup({"reg", "query", kKey}).out, HasSubstr("    LogLocation    REG_SZ    D:\\Logs\n"));
  EXPECT_EQ(krsetup({"fault", "list"}).status, 0);

  // The first entry spells out its type, and the other braced lists take theirs from it. `fault
  // clear` is refused although nothing is armed, and the last entry asks for a log file inside the
  // machine's own folder.
  for (const std::vector<std::string>& change :
       {std::vector<std::string>{"reg", "add", kKey, "/v", "LogLocation", "/d", "E:\\", "/f"},
        {"reg", "delete", kKey, "/f"},
        {"reg", "access", kKey, "denied"},
        {"machine", "set", "process.wow64", "0"},
        {"fault", "set", "IsWow64Process", "5"},
        {"fault", "clear"},
        {"pipe", "serve"},
        {"run", "--log", (machineRoot() / "drive_c" / "install.log").string(), "TestAction"}}) {
    const auto refused = krsetup(change);
    EXPECT_EQ(refused.status, 1) << change[0] << " " << change[1];
    EXPECT_THAT(refused.err, HasSubstr("is read-only")) << change[0] << " " << change[1];
  }

  // Unlike the commands above, an action runs to its end on a read-only machine: it gives status 0
  // and a warning on standard error, but its registry write is not kept.
  const auto run = krsetup({"run", "SetLogLocation", "KR_LOGS_FOLDER=E:\\Other"});
  EXPECT_EQ(run.status, 0);
  EXPECT_THAT(run.err, HasSubstr("warning: the machine folder " + machineRoot().string() + " is read-only"));
  EXPECT_EQ(run.out, "SetLogLocation: 0\n");
  EXPECT_EQ(contentsOf(state), before);
  EXPECT_THAT(krsetup({"reg", "query", kKey}).out, HasSubstr("D:\\Logs"));
}

// An action that logs where no log folder can be made falls back to the bare file name in
// the current directory: the machine's, so that a read-only machine refuses it, never the
// host's.
TEST_F(MachineCommandTest, ReadOnlyMachineLeavesNoProductLogInTheHostsCurrentDirectory) {
  // The database and the connection have to be stored before the machine turns read-only.
  ASSERT_EQ(krsetup({"sql", "create-database", "KRV", "Tallyvane"}).status, 0);
  ASSERT_EQ(
      krsetup({"run", "SetDatabaseConnection", "KR_DATABASE_SERVER=(local)\\KRV", "KR_DATABASE_CATALOG=Tallyvane"})
          .status,
      0);
  makeReadOnly(machineRoot());
  const fs::path current = home() / "current";
  fs::create_directories(current);
  const fs::path before = fs::current_path();
  // A child inherits its parent's current directory, so the test process moves its own for this
  // one run. It moves back before the assertions, as the directory is shared by the whole process
  // and the folder is temporary.
  fs::current_path(current);
  const auto run = krsetup({"run", "SetServiceHasStartedInstalling"});
  fs::current_path(before);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::is_empty(current));
  EXPECT_FALSE(fs::exists(machineRoot() / "drive_c/Windows/System32/KRLogging.log"));
}

TEST_F(MachineCommandTest, ReadOnlyMachineIsReadWhateverCharactersItsFolderNameHolds) {
  // In a URI file name '#' starts the fragment, '?' starts the query and %41 reads as 'A', so a
  // path put into one without escaping would lead to a different file.
  for (const char* name : {"with#hash", "with?question", "with%41percent", "with space"}) {
    const fs::path root = home() / name;
    ASSERT_EQ(krsetup({"machine", "init", root.string()}).status, 0) << name;
    // The stored value is the folder's own name, so the query's output proves that the right
    // machine was opened.
    ASSERT_EQ(krsetup({"reg", "add", kKey, "/v", "Common", "/d", name, "/f", "--machine", root.string()}).status, 0);
    makeReadOnly(root);
    const auto query = krsetup({"reg", "query", kKey, "/v", "Common", "--machine", root.string()});
    EXPECT_EQ(query.status, 0) << name << ": " << query.err;
    EXPECT_THAT(query.out, HasSubstr(std::string("    Common    REG_SZ    ") + name + "\n"));
  }
}

// The change sits only in machine.db-wal, so reading machine.db alone would give an older state.
// The machine must be refused while it is read-only and show the change once it can be written.
TEST_F(MachineCommandTest, ReadOnlyMachineWithChangesStillInItsWriteAheadLogIsRefusedNotShownStale) {
  const fs::path copy = home() / "copy";
  fs::create_directories(copy);
  {
    // A writer that has not folded its change into the state file yet, caught mid-way.
    kr::machine::SqliteDb writer((machineRoot() / "machine.db").string(), kr::machine::SqliteDb::Mode::OpenExisting);
    // Stops SQLite from moving the log into machine.db by itself. The files are copied while the
    // writer is still open for the same reason: closing the last connection normally folds the log
    // in.
    writer.exec("PRAGMA wal_autocheckpoint=0");
    writer.exec("INSERT INTO facts(name, value) VALUES('test.pending', 'kept')");
    // The key goes along because a machine without it is refused with a different message.
    for (const char* file : {"machine.db", "machine.db-wal", "machine.key"})
      fs::copy_file(machineRoot() / file, copy / file);
  }
  // Without a filled log in the copy the refusal below would prove nothing.
  ASSERT_GT(fs::file_size(copy / "machine.db-wal"), 0u);
  makeReadOnly(copy);
  const auto refused = krsetup({"machine", "show", copy.string()});
  EXPECT_EQ(refused.status, 1);
  EXPECT_THAT(refused.err, HasSubstr("holds changes not yet written into machine.db"));

  fs::permissions(copy, fs::perms::owner_write, fs::perm_options::add);
  fs::permissions(copy / "machine.db", fs::perms::owner_write, fs::perm_options::add);
  EXPECT_THAT(krsetup({"machine", "show", copy.string()}).out, HasSubstr("test.pending = kept\n"));
}

// Every kind of damage is met by four commands, some that read and some that write. Each must end
// with 1, name the folder and the trouble on standard error, print nothing on standard output and
// leave machine.db byte for byte as it was.
TEST_F(MachineCommandTest, DamagedOrUnfinishedMachineGivesAClearErrorAndIsLeftAsItIs) {
  const std::string good = contentsOf(machineRoot() / "machine.db");
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* message;
  };
  // Writes no machine.key. The first cases still expect a complaint about the state, so the state
  // has to be checked before the key; only the case with an intact state gets as far as the
  // missing key.
  const auto writeState = [](const fs::path& folder, const std::string& bytes) {
    fs::create_directories(folder);
    std::ofstream(folder / "machine.db", std::ios::binary) << bytes;
  };
  const Case cases[] = {
      {"truncated", [&](const fs::path& f) { writeState(f, good.substr(0, good.size() / 2)); }, "malformed"},
      {"not a database", [&](const fs::path& f) { writeState(f, "left over from something else\n"); },
       "cannot be read"},
      {"empty state file", [&](const fs::path& f) { writeState(f, ""); }, "cannot be read"},
      {"lost table",
       [&](const fs::path& f) {
         writeState(f, good);
         // The connection is a temporary that closes at the end of this statement, before the loop
         // takes the bytes it compares later.
         kr::machine::SqliteDb((f / "machine.db").string(), kr::machine::SqliteDb::Mode::OpenExisting)
             .exec("DROP TABLE reg_values");
       },
       "it lacks table reg_values"},
      {"interrupted init",
       [&](const fs::path& f) {
         fs::create_directories(f);
         std::ofstream(f / "machine.db.partial", std::ios::binary) << good.substr(0, 1000);
       },
       "is not a machine: it has no machine.db"},
      {"missing folder", [](const fs::path&) {}, "is not a machine"},
      {"lost key", [&](const fs::path& f) { writeState(f, good); }, "machine.key is missing"},
      {"damaged key",
       [&](const fs::path& f) {
         writeState(f, good);
         std::ofstream(f / "machine.key", std::ios::binary) << "short";
       },
       "machine.key is damaged"},
  };
  for (const auto& c : cases) {
    const fs::path folder = home() / c.name;
    c.make(folder);
    const std::string stateBefore = fs::exists(folder / "machine.db") ? contentsOf(folder / "machine.db") : "";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"reg", "query", kKey, "--machine", folder.string()},
          {"run", "--machine", folder.string(), "SetLogLocation", "KR_LOGS_FOLDER=D:\\Logs"},
          {"machine", "show", folder.string()},
          {"fault", "set", "X", "1", "--machine", folder.string()}}) {
      const auto result = krsetup(args);
      EXPECT_EQ(result.status, 1) << c.name << ": " << args[0];
      EXPECT_THAT(result.err, HasSubstr(folder.string())) << c.name << ": " << args[0];
      EXPECT_THAT(result.err, HasSubstr(c.message)) << c.name << ": " << args[0];
      EXPECT_EQ(result.out, "") << c.name << ": " << args[0];
    }
    // Where no machine.db existed before, stateBefore is empty, so a command that created one with
    // any content would fail here.
    if (fs::exists(folder / "machine.db")) {
      EXPECT_EQ(contentsOf(folder / "machine.db"), stateBefore) << c.name;
    }
  }
  // The same folder that the four commands refused: a leftover machine.db.partial must not keep
  // init from making a whole machine there.
  const fs::path unfinished = home() / "interrupted init";
  EXPECT_EQ(krsetup({"machine", "init", unfinished.string()}).status, 0) << "init finishes an interrupted machine";
  EXPECT_EQ(krsetup({"reg", "query", "HKLM\\SOFTWARE", "--machine", unfinished.string()}).status, 0);
}

}  // namespace

// The state holds password hashes, the key seals stored passwords, the instances'
// databases hold their logins and data, and the silent installation's batch file a
// password: none of them is readable by anyone but the owner.
TEST_F(MachineCommandTest, FilesThatHoldSecretsAreForTheirOwnerOnly) {
  const auto created = krsetup({"sql", "create-database", "KRV", "Tallyvane"});
  ASSERT_EQ(created.status, 0) << created.err;
  ASSERT_EQ(krsetup({"account", "add", "svc"}, "Pa55word\n").status, 0);
  const fs::path batch = machineRoot() / "drive_c" / "Deploy" / "Silent.bat";
  fs::create_directories(batch.parent_path());
  // The old file is there first, with its permissions set outright so that the umask plays no
  // part. Saving over it must then narrow the permissions as well as replace the text.
  std::ofstream(batch) << "an older file, readable by everyone";
  fs::permissions(batch,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  // The password comes through standard input, as named by --property-stdin, and not as an
  // argument.
  const auto saved = krsetup(
      {"run", "--save", "C:\\Deploy\\Silent.bat", "--overwrite", "yes", "--property-stdin", "KR_PASSWORD",
       "CreateSilentInstallCommand", "AI_SETUPEXEPATH=C:\\Media\\setup.exe", "KR_REMOTE_DB_AUTH_TYPE=2", "KR_USER=tv"},
      "Pa55word\n");
  ASSERT_EQ(saved.status, 0) << saved.err;
  ASSERT_THAT(saved.out, HasSubstr("file created C:\\Deploy\\Silent.bat"));
  std::vector<fs::path> secrets = {machineRoot() / "machine.db", machineRoot() / "machine.key", batch};
  // Picks up the instances' database files and whatever SQLite keeps beside the state, such as
  // machine.db-wal. rfind with position 0 matches only at the start of the name.
  for (const auto& entry : fs::recursive_directory_iterator(machineRoot()))
    if (entry.path().extension() == ".mdf" || entry.path().filename().string().rfind("machine.db-", 0) == 0)
      secrets.push_back(entry.path());
  // Three of the paths are listed by hand, so at least four must come from the walk; a walk that
  // found nothing would otherwise pass unnoticed.
  EXPECT_GE(secrets.size(), 7u) << "machine.db, machine.key, master and the product database at least";
  // The mask leaves the read, write and execute bits of owner, group and others, which must be
  // exactly 0600.
  for (const auto& file : secrets)
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write) << file;
}
