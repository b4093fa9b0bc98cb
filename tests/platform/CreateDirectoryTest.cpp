/*
 * Checks how Windows paths map to host paths under the machine's root, and how CreateDirectoryW
 * behaves on top of that. The mapping and the failures are tables of cases, each run as a test of
 * its own on a MachineTest fixture; the plain tests cover success and an injected fault. Results
 * are checked on both sides: the Win32 return value and last error, and the folders that really
 * exist on the host.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>

#include "machine/Drives.h"
#include "machine/Faults.h"
#include "support/TestMachine.h"
#include "win32/File.h"

namespace kr::test {
namespace {

namespace fs = std::filesystem;

using CreateDirectoryTest = MachineTest;

struct PlacementCase {
  // Becomes the last part of the test's name, so it must be unique within its table and hold only
  // letters, digits and underscores.
  const char* name;
  std::u16string windowsPath;
  std::string expected;  // relative to the machine root when it starts with "drive_"
};

// Shown in test output by its name.
void PrintTo(const PlacementCase& c, std::ostream* out) { *out << c.name; }

class HostFilePath : public MachineTest, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(HostFilePath, PlacesWindowsPathsOnTheMachinesDrives) {
  std::string expected = GetParam().expected;
  // Only a prefix at position 0 counts. The cases that expect an empty string are compared as they
  // stand, since a path with no place on the drives maps to nothing, not to the root.
  if (expected.rfind("drive_", 0) == 0) expected = (testMachine_.root() / expected).string();
  EXPECT_EQ(machine::hostFilePath(GetParam().windowsPath), expected);
}

// Surplus ".." steps are dropped at the drive root, so no path can climb out of its drive folder.
// A relative path starts in Windows\System32: of the four ".." in RelativeDotDotStaysOnTheDrive
// two reach the root, two do nothing, and drive_c/etc/passwd remains. Drive letters become lower
// case, and a closing backslash is kept as a slash.
INSTANTIATE_TEST_SUITE_P(
    Paths, HostFilePath,
    ::testing::Values(PlacementCase{"DriveC", u"C:\\Windows\\SysWOW64\\Logs\\KRLogging.log",
                                    "drive_c/Windows/SysWOW64/Logs/KRLogging.log"},
                      PlacementCase{"LowerCaseDrive", u"d:\\Logs\\", "drive_d/Logs/"},
                      PlacementCase{"DotDotStopsAtTheDriveRoot", u"C:\\..\\..\\etc\\passwd", "drive_c/etc/passwd"},
                      PlacementCase{"DotsInside", u"C:\\a\\..\\b\\.\\c.log", "drive_c/b/c.log"},
                      PlacementCase{"ForwardSlashes", u"C:/Logs/../Data/x.log", "drive_c/Data/x.log"},
                      PlacementCase{"SlashRootedIsOnTheCurrentDrive", u"/var/log/kr\\KRLogging.log",
                                    "drive_c/var/log/kr/KRLogging.log"},
                      PlacementCase{"RootedDotDotStaysOnTheDrive", u"\\..\\..\\etc\\x", "drive_c/etc/x"},
                      PlacementCase{"RelativeIsInTheSystemFolder", u"Logs\\KRLogging.log",
                                    "drive_c/Windows/System32/Logs/KRLogging.log"},
                      PlacementCase{"BareName", u"KRLogging.log", "drive_c/Windows/System32/KRLogging.log"},
                      PlacementCase{"RelativeDotDotStaysOnTheDrive", u"..\\..\\..\\..\\etc\\passwd",
                                    "drive_c/etc/passwd"},
                      PlacementCase{"Unc", u"\\\\SERVER\\share\\Logs", ""},
                      PlacementCase{"UncWithSlashes", u"//SERVER/share/Logs", ""},
                      PlacementCase{"RootedWithoutDrive", u"\\Logs\\", "drive_c/Logs/"},
                      PlacementCase{"Empty", u"", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CreateDirectoryTest, CreatesTheLastLevelWithOrWithoutClosingBackslash) {
  // Only the last level is made, so the parent folder has to exist already; the ParentMissing case
  // below shows what happens otherwise.
  EXPECT_TRUE(CreateDirectoryW(u"C:\\Windows\\SysWOW64\\Logs\\", nullptr));
  EXPECT_TRUE(CreateDirectoryW(u"C:\\Windows\\Temp", nullptr));
  EXPECT_TRUE(fs::is_directory(testMachine_.root() / "drive_c/Windows/SysWOW64/Logs"));
  EXPECT_TRUE(fs::is_directory(testMachine_.root() / "drive_c/Windows/Temp"));
}

struct FailureCase {
  const char* name;
  std::u16string path;
  DWORD error;
};

// Shown in test output by its name.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class CreateDirectoryFailure : public MachineTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(CreateDirectoryFailure, FailsWithTheErrorWindowsGives) {
  // Gives the FileOfThatName case a plain file to collide with.
  std::ofstream(testMachine_.root() / "drive_c/Windows/win.ini") << "[fonts]\n";
  // Clears the last error first, so that a code left by an earlier call cannot satisfy the check
  // below.
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(CreateDirectoryW(GetParam().path.c_str(), nullptr));
  EXPECT_EQ(GetLastError(), GetParam().error);
}

// A name that is taken gives ERROR_ALREADY_EXISTS whether a folder or a file holds it. Anything
// that leaves no parent to create in, including the empty path, gives ERROR_PATH_NOT_FOUND.
INSTANTIATE_TEST_SUITE_P(Paths, CreateDirectoryFailure,
                         ::testing::Values(FailureCase{"Exists", u"C:\\Windows\\SysWOW64", ERROR_ALREADY_EXISTS},
                                           FailureCase{"FileOfThatName", u"C:\\Windows\\win.ini", ERROR_ALREADY_EXISTS},
                                           FailureCase{"ParentMissing", u"C:\\Missing\\Logs\\", ERROR_PATH_NOT_FOUND},
                                           FailureCase{"DriveMissing", u"Q:\\Logs", ERROR_PATH_NOT_FOUND},
                                           FailureCase{"Unc", u"\\\\SERVER\\share\\Logs", ERROR_PATH_NOT_FOUND},
                                           FailureCase{"Empty", u"", ERROR_PATH_NOT_FOUND}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CreateDirectoryTest, AnArmedFaultFailsWithItsCode) {
  // The count of 1 makes just the next call fail. That call must not leave a folder behind, and
  // the same call at the end succeeds because the fault is used up.
  machine::armFault("CreateDirectoryW", ERROR_ACCESS_DENIED, 1);
  EXPECT_FALSE(CreateDirectoryW(u"C:\\Windows\\Temp", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(fs::exists(testMachine_.root() / "drive_c/Windows/Temp"));
  EXPECT_TRUE(CreateDirectoryW(u"C:\\Windows\\Temp", nullptr));
}

}  // namespace
}  // namespace kr::test
