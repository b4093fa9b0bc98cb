/*
 * Exercises the life of a machine folder on disk: creating it, opening it, refusing damaged or
 * read-only ones, and sharing one between processes. Machine::init writes the folder, a Machine
 * object opens it locally, and Machine::use makes it the process's current machine until
 * Machine::release; the Win32 calls act on that current machine. Many tests compare the folder's
 * entries or the database's bytes before and after, to show that a refused operation changed
 * nothing. Tests that take away permissions give them back before the temporary folder goes out of
 * scope.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "machine/Clock.h"
#include "machine/Faults.h"
#include "machine/MachineModule.h"
#include "machine/RegistryStore.h"
#include "support/TestMachine.h"
#include "win32/Process.h"
#include "win32/Registry.h"
#include "win32/SystemInfo.h"
#include "win32/Time.h"

namespace {

namespace fs = std::filesystem;
using kr::machine::Machine;
using kr::machine::MachineError;
using kr::test::TemporaryFolder;

// A machine module that fails while a new machine is written, when a test asks it to.
bool failWhileWriting = false;
// Being registered for the whole program, this module takes part in each Machine::init in this
// program. The flag must be false again after a failing case, or later tests could not create
// their machines.
const kr::machine::ModuleRegistration failingModule{{"failing-for-test", [](kr::machine::SqliteDb&) {},
                                                     [](kr::machine::SqliteDb&) {
                                                       if (failWhileWriting) throw kr::machine::StoreError("disk full");
                                                     },
                                                     1000}};

std::vector<std::string> entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // Directory iteration has no defined order, so the names are sorted to be comparable with a
  // fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives the message of the failed open, or an empty string when the machine opens. The machine is
// local to the try block, so it is closed again before the caller looks at the files.
std::string openError(const fs::path& root) {
  try {
    Machine machine(root.string());
  } catch (const MachineError& e) {
    return e.what();
  }
  return "";
}

// The folder loses its write permission too, so no new file, such as a database journal, can be
// made beside machine.db.
void makeReadOnly(const fs::path& root) {
  fs::permissions(root / "machine.db", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(root, fs::perms::owner_read | fs::perms::owner_exec);
}

// Has to run before the test ends, because files cannot be deleted from a folder without write
// permission.
void makeWritable(const fs::path& root) {
  fs::permissions(root, fs::perms::owner_all);
  fs::permissions(root / "machine.db", fs::perms::owner_read | fs::perms::owner_write);
}

// Runs body(p) for p = 0 … count-1, each in a process of its own, all at once, and
// expects every one to exit with 0 (body's result is its number of failures).
void runInProcesses(int count, const std::function<int(int)>& body) {
  std::vector<pid_t> children;
  for (int p = 0; p < count; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // _exit ends the child without running the exit handlers and static destructors inherited from
    // the test program. Only the low eight bits of the result reach the parent, so 256 failures
    // would look like 0; the bodies used here return 40 at most.
    if (pid == 0) _exit(body(p));
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A child killed by a signal has no exit code and counts as failed as well.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
}

// How many values the processes wrote under HKLM\SOFTWARE\Corvane\Shared (32-bit view).
std::size_t sharedValueCount() {
  // Needs a current machine, so callers run Machine::use first. The writes name
  // SOFTWARE\Corvane\Shared, and their values are found under WOW6432Node because the machine
  // presents its processes as 32-bit ones. A key that does not exist counts as 0 values.
  auto& db = Machine::current().db();
  const auto key = kr::machine::registry::findPath(db, kr::machine::registry::Root::LocalMachine,
                                                   "SOFTWARE\\WOW6432Node\\Corvane\\Shared");
  return key ? kr::machine::registry::values(db, *key).size() : 0;
}

// Creates the key when it is missing and returns the first status that is not success, so one
// comparison by the caller covers both steps. The key is closed even when setting the value fails.
LSTATUS writeValue(const char16_t* path, const char16_t* name, DWORD value) {
  HKEY key = nullptr;
  LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return status;
  status = RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
  return status;
}

TEST(MachineStateTest, InitWritesAWholeMachineOnce) {
  TemporaryFolder folder;
  const fs::path root = folder.path() / "machine";
  Machine::init(root.string());
  EXPECT_EQ(entries(root), (std::vector<std::string>{"drive_c", "machine.db", "machine.key"}));
  Machine machine(root.string());
  EXPECT_FALSE(machine.readOnly());
  EXPECT_EQ(machine.fact("process.wow64"), "1");
  EXPECT_EQ(machine.fact("time.zone"), "UTC0");

  const std::string before = contents(root / "machine.db");
  // A second init must refuse the existing machine and leave its database as it was, byte for
  // byte.
  EXPECT_THROW(Machine::init(root.string()), MachineError);
  EXPECT_EQ(contents(root / "machine.db"), before);
}

TEST(MachineStateTest, AFailedInitLeavesNoMachineBehind) {
  TemporaryFolder folder;
  struct Case {
    const char* what;
    fs::path root;
    // The folder that must be as it was: empty, or gone with all that init made.
    fs::path left;
    bool leftExists;
  };
  // An empty folder that existed before must survive and stay empty. In the second case init has
  // to make two levels, "new" and "machine", and checking that "new" is gone covers both.
  const Case cases[] = {
      {"an empty folder", folder.path(), folder.path(), true},
      {"new folders", folder.path() / "new" / "machine", folder.path() / "new", false},
  };
  for (const auto& c : cases) {
    failWhileWriting = true;
    try {
      Machine::init(c.root.string());
      ADD_FAILURE() << c.what << ": init succeeded";
    } catch (const MachineError& e) {
      EXPECT_NE(std::string(e.what()).find("disk full"), std::string::npos) << e.what();
    }
    failWhileWriting = false;
    EXPECT_EQ(fs::exists(c.left), c.leftExists) << c.what;
    if (c.leftExists) {
      EXPECT_TRUE(entries(c.left).empty()) << c.what;
    }
    EXPECT_NE(openError(c.root).find("is not a machine"), std::string::npos) << c.what;
  }
  // The folder of the first failed case accepts a normal init, so nothing left there stands in the
  // way of a new attempt.
  Machine::init(folder.path().string());
  EXPECT_EQ(openError(folder.path()), "");
}

TEST(MachineStateTest, InitIntoAReadOnlyFolderFailsClearly) {
  TemporaryFolder folder;
  fs::permissions(folder.path(), fs::perms::owner_read | fs::perms::owner_exec);
  try {
    Machine::init(folder.path().string());
    ADD_FAILURE() << "init succeeded";
  } catch (const MachineError& e) {
    EXPECT_NE(std::string(e.what()).find("read-only"), std::string::npos) << e.what();
  }
  // Write permission comes back before the checks end, so that the temporary folder can be
  // removed.
  fs::permissions(folder.path(), fs::perms::owner_all);
  EXPECT_TRUE(entries(folder.path()).empty());
}

TEST(MachineStateTest, DamagedMachinesAreReportedAndLeftAsTheyAre) {
  // A missing machine.db means the folder is no machine, while a file that is present but unusable
  // is reported as unreadable. The cut to 4096 bytes keeps SQLite's 100-byte header, so a look at
  // the header alone would not notice that damage.
  struct Case {
    const char* what;
    void (*damage)(const fs::path& db);
    const char* message;
  } const cases[] = {
      {"half-written", [](const fs::path& db) { fs::rename(db, fs::path(db).concat(".partial")); }, "is not a machine"},
      {"empty file", [](const fs::path& db) { std::ofstream(db, std::ios::trunc); }, "cannot be read"},
      {"not a database", [](const fs::path& db) { std::ofstream(db, std::ios::trunc) << std::string(8192, 'x'); },
       "cannot be read"},
      {"cut short", [](const fs::path& db) { fs::resize_file(db, 4096); }, "cannot be read"},
      {"another format",
       [](const fs::path& db) {
         // The connection closes when the lambda returns, so the change is complete on disk before
         // the test takes its copy of the bytes.
         kr::machine::SqliteDb state(db.string(), kr::machine::SqliteDb::Mode::OpenExisting);
         state.exec("UPDATE machine_info SET value = '9' WHERE name = 'format'");
       },
       "damaged or of another format"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TemporaryFolder folder;
    Machine::init(folder.path().string());
    const fs::path db = folder.path() / "machine.db";
    c.damage(db);
    // Taken after the damage, so the later comparison shows that a failed open does not repair or
    // touch the file. The half-written case has no machine.db, and its comparison is skipped.
    const std::string before = fs::exists(db) ? contents(db) : "";
    const std::string error = openError(folder.path());
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_NE(error.find(folder.path().string()), std::string::npos) << error;
    if (fs::exists(db)) {
      EXPECT_EQ(contents(db), before);
    }
  }
}

TEST(MachineStateTest, AReadOnlyMachineRefusesChangesAndLosesNothing) {
  TemporaryFolder folder;
  const fs::path root = folder.path();
  Machine::init(root.string());
  Machine::use(root.string());
  ASSERT_EQ(writeValue(u"SOFTWARE\\Corvane\\Tallyvane", u"LogLevel", 2), ERROR_SUCCESS);
  // Released before the permissions change, so that the next use opens the machine afresh and
  // finds it read-only.
  Machine::release();

  makeReadOnly(root);
  const std::string before = contents(root / "machine.db");
  Machine::use(root.string());
  auto& machine = Machine::current();
  EXPECT_TRUE(machine.readOnly());
  // One write goes to an existing key and the next would need a new key; both must come back as a
  // status code, not as an exception.
  EXPECT_EQ(writeValue(u"SOFTWARE\\Corvane\\Tallyvane", u"LogLevel", 3), ERROR_ACCESS_DENIED);
  EXPECT_EQ(writeValue(u"SOFTWARE\\Corvane\\Other", u"LogLevel", 3), ERROR_ACCESS_DENIED);
  try {
    // Setting a fact has no status to return, so here the refusal arrives as a StoreError.
    machine.setFact("process.wow64", "0");
    ADD_FAILURE() << "fact written";
  } catch (const kr::machine::StoreError& e) {
    EXPECT_NE(std::string(e.what()).find("read-only"), std::string::npos) << e.what();
  }
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Corvane\\Tallyvane", 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD level = 0;
  DWORD size = sizeof level;
  EXPECT_EQ(RegQueryValueExW(key, u"LogLevel", nullptr, nullptr, reinterpret_cast<BYTE*>(&level), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(level, 2u);
  RegCloseKey(key);
  Machine::release();

  // The list would show any journal or temporary file that opening the read-only database had left
  // behind.
  EXPECT_EQ(entries(root), (std::vector<std::string>{"drive_c", "machine.db", "machine.key"}));
  EXPECT_EQ(contents(root / "machine.db"), before);
  makeWritable(root);
}

TEST(MachineStateTest, AReadOnlyMachineStillFailsAtFaultsArmedUntilCleared) {
  TemporaryFolder folder;
  Machine::init(folder.path().string());
  Machine::use(folder.path().string());
  // Without a count this fault stays until it is cleared; the next one is armed for a single call.
  // Both are armed while the machine is writable and must survive the release and the new use.
  kr::machine::armFault("IsWow64Process", ERROR_ACCESS_DENIED);
  kr::machine::armFault("GetComputerNameExW", ERROR_GEN_FAILURE, 1);
  Machine::release();
  makeReadOnly(folder.path());
  Machine::use(folder.path().string());
  BOOL wow64 = FALSE;
  // Asked twice to show that the fault is not used up. Firing it needs no write to the machine, so
  // it works on a read-only one.
  EXPECT_FALSE(IsWow64Process(GetCurrentProcess(), &wow64));
  EXPECT_FALSE(IsWow64Process(GetCurrentProcess(), &wow64));
  WCHAR name[32];
  DWORD size = 32;
  EXPECT_TRUE(GetComputerNameExW(ComputerNameNetBIOS, name, &size)) << "a counted fault cannot be counted down";
  Machine::release();
  makeWritable(folder.path());
}

TEST(MachineStateTest, SeveralProcessesShareOneMachine) {
  constexpr int kProcesses = 4;
  constexpr int kWrites = 40;
  TemporaryFolder folder;
  const std::string root = folder.path().string();
  Machine::init(root);
  Machine::use(root);
  kr::machine::useVirtualClock(kr::test::kTestEpochMs);
  // SQLite connections must not be carried across fork, so the parent lets go of the machine and
  // each child opens its own.
  Machine::release();

  runInProcesses(kProcesses, [&](int p) {
    int failures = 0;
    Machine::use(root);
    for (int i = 0; i < kWrites; ++i) {
      // Names such as "P2-7" are unique across processes, so the total must be 4 * 40 = 160 values
      // and a single lost write shows up in the count.
      const std::string text = "P" + std::to_string(p) + "-" + std::to_string(i);
      const std::u16string name(text.begin(), text.end());
      failures += writeValue(u"SOFTWARE\\Corvane\\Shared", name.c_str(), p * 100 + i) != ERROR_SUCCESS;
      // Advances the machine's virtual clock by one second, and that clock is shared by all the
      // processes.
      Sleep(1000);
    }
    Machine::release();
    return failures;
  });

  Machine::use(root);
  EXPECT_EQ(sharedValueCount(), static_cast<std::size_t>(kProcesses * kWrites));
  // Each sleep must count exactly once: 160 sleeps of 1000 ms put the clock 160000 ms past the
  // start. Two processes overwriting each other's advance would leave it short.
  EXPECT_EQ(kr::machine::nowMilliseconds(), kr::test::kTestEpochMs + kProcesses * kWrites * 1000);
  Machine::release();
}

TEST(MachineStateTest, ProcessesThatFirstUseTheDefaultMachineAtOnceMakeItOnce) {
  constexpr int kProcesses = 6;
  TemporaryFolder folder;
  // The environment is set before defaultRoot is asked and before the children are forked, so
  // parent and children agree on the same new folder.
  unsetenv("KR_MACHINE");
  setenv("XDG_DATA_HOME", folder.path().c_str(), 1);
  const std::string root = Machine::defaultRoot();

  runInProcesses(kProcesses, [](int p) {
    try {
      // The parent has not created the machine, so the six children compete to make it on first
      // use.
      Machine::current();
      const std::string text = "P" + std::to_string(p);
      const std::u16string name(text.begin(), text.end());
      const int failures = writeValue(u"SOFTWARE\\Corvane\\Shared", name.c_str(), p) != ERROR_SUCCESS;
      Machine::release();
      return failures;
    } catch (const std::exception&) {
      // An exception becomes a failing exit code here, so it cannot unwind into the child's copy
      // of the test framework.
      return 1;
    }
  });

  // One complete machine and no remains of the attempts that came second.
  EXPECT_EQ(entries(root), (std::vector<std::string>{"drive_c", "machine.db", "machine.key"}));
  Machine::use(root);
  EXPECT_EQ(sharedValueCount(), static_cast<std::size_t>(kProcesses));
  Machine::release();
}

}  // namespace
