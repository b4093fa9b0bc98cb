/*
 * Follows the log's place from the stored LogLocation value to a file on the host: GetLogLocation
 * gives the folder with its closing backslash, GetLogFilePath creates the folder and adds
 * KRLogging.log, and KRLogger writes there. Without a usable value the folder is Logs beside the
 * host executable. Paths are the machine's Windows paths, and its drives are folders such as
 * drive_c under the test root, which is where the tests look for the files.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <vector>

#include "KRLogger/KRLogger.h"
#include "KRLogger/LoggingSetup.h"
#include "LoggingFixture.h"
#include "machine/Drives.h"
#include "machine/RegistryStore.h"

namespace kr::test {
namespace {

namespace fs = std::filesystem;
using machine::registry::Root;

using LogFolderTest = LoggingTest;

struct LocationCase {
  const char* name;
  // No value leaves LogLocation unset, a different case from storing an empty string, though both
  // give the default folder.
  std::optional<std::string> logLocation;
  std::u16string folder;
};

// Shown in test output by its name.
void PrintTo(const LocationCase& c, std::ostream* out) { *out << c.name; }

class LogLocationValue : public LoggingTest, public ::testing::WithParamInterface<LocationCase> {};

TEST_P(LogLocationValue, GivesTheFolderWithItsClosingBackslash) {
  if (GetParam().logLocation) setProductString("LogLocation", *GetParam().logLocation);
  EXPECT_EQ(GetLogLocation(), GetParam().folder);
}

INSTANTIATE_TEST_SUITE_P(Values, LogLocationValue,
                         ::testing::Values(LocationCase{"Absent", std::nullopt, u"C:\\Windows\\SysWOW64\\Logs\\"},
                                           LocationCase{"Empty", "", u"C:\\Windows\\SysWOW64\\Logs\\"},
                                           LocationCase{"WithoutBackslash", "D:\\Logs", u"D:\\Logs\\"},
                                           LocationCase{"WithBackslash", "D:\\Logs\\", u"D:\\Logs\\"},
                                           LocationCase{"LinuxFolder", "/var/log/kr", u"/var/log/kr\\"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LogFolderTest, DefaultFolderIsCreatedBesideTheHostExecutable) {
  const fs::path folder = testMachine_.root() / "drive_c" / "Windows" / "SysWOW64" / "Logs";
  ASSERT_FALSE(fs::exists(folder));
  EXPECT_EQ(GetLogFilePath(), u"C:\\Windows\\SysWOW64\\Logs\\KRLogging.log");
  EXPECT_TRUE(fs::is_directory(folder));
  // The second call finds the folder already there and has to give the same path.
  EXPECT_EQ(GetLogFilePath(), u"C:\\Windows\\SysWOW64\\Logs\\KRLogging.log");
}

TEST_F(LogFolderTest, ALogLocationRootedWithoutADriveIsOnTheCurrentDrive) {
  // Neither spelling names a drive, so the path falls to the current one, C, and both separators
  // lead to the same file.
  for (const char* location : {"\\Logs", "/Logs"}) {
    setProductString("LogLocation", location);
    const std::u16string file = GetLogFilePath();
    EXPECT_EQ(machine::hostFilePath(file), (testMachine_.root() / "drive_c" / "Logs" / "KRLogging.log").string())
        << location;
  }
}

TEST_F(LogFolderTest, LogLocationOnAnotherDrive) {
  fs::create_directories(testMachine_.root() / "drive_d");
  setProductString("LogLocation", "D:\\Logs");
  EXPECT_EQ(GetLogFilePath(), u"D:\\Logs\\KRLogging.log");
  KRLogger("Directory").Debug("on drive D");
  EXPECT_EQ(readBytes(testMachine_.root() / "drive_d" / "Logs" / "KRLogging.log"),
            BannerEntry() + RegularEntry("Debug", "Directory", "on drive D"));
}

// The process's current directory is the machine's system folder, never the host's.
TEST_F(LogFolderTest, FolderWhoseParentIsMissingGivesTheFileInTheCurrentDirectory) {
  // Just the last folder is created: C:\Missing does not exist, so creating Logs fails and the
  // bare file name is left.
  setProductString("LogLocation", "C:\\Missing\\Logs");
  EXPECT_EQ(GetLogFilePath(), u"KRLogging.log");
  EXPECT_FALSE(fs::exists(testMachine_.root() / "drive_c" / "Missing"));

  TemporaryFolder current;
  const fs::path before = fs::current_path();
  // The host's current directory is moved to an empty folder to prove that the bare name does not
  // resolve there. It is put back before the checks, so later tests do not run from that folder.
  fs::current_path(current.path());
  KRLogger("Directory").Debug("here");
  fs::current_path(before);
  EXPECT_FALSE(fs::exists(current.path() / "KRLogging.log"));
  EXPECT_EQ(readBytes(testMachine_.root() / "drive_c" / "Windows" / "System32" / "KRLogging.log"),
            BannerEntry() + RegularEntry("Debug", "Directory", "here"));
}

TEST_F(LogFolderTest, LogLocationFillingTheBufferWithoutItsZeroIsCutWithinIt) {
  // The raw bytes hold 1024 characters and no closing zero. The last one gives way to the
  // terminator, which leaves 1023 and the added backslash.
  const std::u16string full(1024, u'x');
  const auto key = machine::registry::ensurePath(testMachine_.machine().db(), Root::LocalMachine, kProductKeyPath);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(full.data());
  machine::registry::setValue(testMachine_.machine().db(), key,
                              {"LogLocation", 1, std::vector<std::uint8_t>(bytes, bytes + full.size() * 2)});
  EXPECT_EQ(GetLogLocation(), std::u16string(1023, u'x') + u"\\");
}

TEST_F(LogFolderTest, LogLocationTooLongForTheBufferCountsAsAbsent) {
  setProductString("LogLocation", "D:\\" + std::string(1100, 'x'));
  EXPECT_EQ(GetLogLocation(), u"C:\\Windows\\SysWOW64\\Logs\\");
}

TEST_F(LogFolderTest, LogLocationOfThe32BitViewIsNotRead) {
  setProductString("LogLocation", "");
  machine::registry::setString(testMachine_.machine().db(), Root::LocalMachine,
                               "SOFTWARE\\WOW6432Node\\Corvane\\Tallyvane", "LogLocation", "D:\\Logs32");
  EXPECT_EQ(GetLogLocation(), u"C:\\Windows\\SysWOW64\\Logs\\");
}

struct ImageCase {
  const char* name;
  std::string image;
  std::string directory;
};

// Shown in test output by its name.
void PrintTo(const ImageCase& c, std::ostream* out) { *out << c.name; }

class ModuleDirectory : public LoggingTest, public ::testing::WithParamInterface<ImageCase> {};

TEST_P(ModuleDirectory, IsTheExecutablesPathCutBeforeItsLastBackslash) {
  testMachine_.machine().overrideFact("process.image", GetParam().image);
  // Widening character by character is enough, as the paths are plain ASCII.
  const std::u16string expected(GetParam().directory.begin(), GetParam().directory.end());
  EXPECT_EQ(GetModuleDirectory(), expected);
}

// 609 characters, well past the 260 of MAX_PATH, so a fixed buffer of that size would cut the
// path.
const std::string kDeepFolder = "C:\\Setup\\" + std::string(600, 'd');

INSTANTIATE_TEST_SUITE_P(
    Images, ModuleDirectory,
    ::testing::Values(ImageCase{"Installer", "C:\\Windows\\SysWOW64\\msiexec.exe", "C:\\Windows\\SysWOW64"},
                      ImageCase{"NoBackslash", "msiexec.exe", ""}, ImageCase{"Root", "C:\\setup.exe", "C:"},
                      ImageCase{"LongerThanMaxPath", kDeepFolder + "\\setup.exe", kDeepFolder}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kr::test
