/*
 * Checks what happens to the log file itself around entries: rotation by size, renumbering of
 * archives, appending, and failures to open or write. The tests prepare the file's path before the
 * first logging call, since that call already writes the banner and may rotate the file. In the
 * failure tests the caller notices nothing; the stored LogLevel is the sign that the set-up still
 * ran.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>

#include "KRLogger/KRLogger.h"
#include "LoggingFixture.h"

namespace kr::test {
namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t kRotationSize = 10u * 1024 * 1024;

class LogFileTest : public LoggingTest {
 protected:
  fs::path logFolder() const { return defaultLogFile().parent_path(); }
  void fillLogFile(std::uintmax_t size) {
    fs::create_directories(logFolder());
    std::ofstream(defaultLogFile(), std::ios::binary) << std::string(size, 'o');
  }
};

struct RotationCase {
  const char* name;
  std::uintmax_t sizeBefore;
  bool bannerInArchive;
};

// Shown in test output by its name.
void PrintTo(const RotationCase& c, std::ostream* out) { *out << c.name; }

class LogFileRotation : public LogFileTest, public ::testing::WithParamInterface<RotationCase> {};

TEST_P(LogFileRotation, ReachingTenMebibytesMovesTheFileToANumberedArchive) {
  fillLogFile(GetParam().sizeBefore);
  KRLogger logger("Directory");
  logger.Debug("after");
  const std::string old(GetParam().sizeBefore, 'o');
  if (GetParam().bannerInArchive) {
    EXPECT_EQ(readBytes(logFolder() / "KRLogging.log.0"), old + BannerEntry());
    EXPECT_EQ(readDefaultLog(), RegularEntry("Debug", "Directory", "after"));
  } else {
    EXPECT_EQ(readBytes(logFolder() / "KRLogging.log.0"), old);
    EXPECT_EQ(readDefaultLog(), BannerEntry() + RegularEntry("Debug", "Directory", "after"));
  }
}

// One byte below the limit, at 10,485,759, the banner is still appended and the next entry goes to
// a new file; at 10,485,760 the file moves away before the banner is written.
INSTANTIATE_TEST_SUITE_P(Sizes, LogFileRotation,
                         ::testing::Values(RotationCase{"JustBelow", kRotationSize - 1, true},
                                           RotationCase{"Reached", kRotationSize, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LogFileTest, EarlierArchivesMoveUpAndNoneIsPurged) {
  // The full file needs the number 0, so the archive holding it has to move to 1 first or it would
  // be overwritten.
  fillLogFile(kRotationSize);
  std::ofstream(logFolder() / "KRLogging.log.0") << "older";
  KRLogger("Directory").Debug("after");
  EXPECT_EQ(readBytes(logFolder() / "KRLogging.log.1"), "older");
  EXPECT_EQ(fs::file_size(logFolder() / "KRLogging.log.0"), kRotationSize);
}

TEST_F(LogFileTest, BelowTheSizeEntriesAreAppended) {
  fillLogFile(100);
  KRLogger("Directory").Debug("after");
  EXPECT_EQ(readDefaultLog(), std::string(100, 'o') + BannerEntry() + RegularEntry("Debug", "Directory", "after"));
  EXPECT_FALSE(fs::exists(logFolder() / "KRLogging.log.0"));
}

TEST_F(LogFileTest, AFileThatCannotBeOpenedLosesItsEntriesButNotTheSetUp) {
  // A directory at the log file's own path makes opening it fail.
  fs::create_directories(defaultLogFile());
  KRLogger logger("Directory");
  logger.Fatal("lost");
  EXPECT_EQ(productDword("LogLevel"), 2u);

  // Once the file can be opened the chain writes to it; the set-up and its banner do not run again.
  fs::remove(defaultLogFile());
  logger.Debug("written");
  KRLogger("Database").Error(u"written too");
  EXPECT_EQ(readDefaultLog(),
            RegularEntry("Debug", "Directory", "written") + RegularEntry("Error", "Database", "written too"));
}

TEST_F(LogFileTest, AFullDiskLosesEntriesWithoutReachingTheCaller) {
  fs::create_directories(logFolder());
  // Linux lets /dev/full be opened but fails each write with "no space left", so the error arises
  // while writing.
  fs::create_symlink("/dev/full", defaultLogFile());
  KRLogger logger("Directory");
  logger.Debug("lost");
  logger.Error(u"lost too");
  logger.DebugText("and this");
  EXPECT_EQ(productDword("LogLevel"), 2u);
}

}  // namespace
}  // namespace kr::test
