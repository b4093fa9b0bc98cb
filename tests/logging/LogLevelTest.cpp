/*
 * Checks how the LogLevel registry value selects the severities written, and how the level in
 * force is stored back. A test prepares the registry, WriteOneOfEach triggers the set-up and sends
 * one entry of each severity, and EntriesWritten builds the text that should have survived. The
 * level belongs to the 64-bit view of the registry even for a 32-bit process, so several tests
 * look at both views to catch a read or write that was redirected.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "KRLogger/KRLogger.h"
#include "KRLogger/LoggingSetup.h"
#include "LoggingFixture.h"
#include "machine/Faults.h"
#include "machine/RegistryStore.h"
#include "win32/Errors.h"

namespace kr::test {
namespace {

using machine::registry::Root;

// One entry of each severity, in the order the test writes them.
std::string EntriesWritten(bool trace, bool debug, bool error, bool fatal) {
  std::string entries;
  if (trace) entries += RegularEntry("Trace", "Directory", "t");
  if (debug) entries += RegularEntry("Debug", "Directory", "d");
  if (error) entries += RegularEntry("Error", "Directory", "e");
  if (fatal) entries += RegularEntry("Fatal", "Directory", "f");
  return entries;
}

// The first call, Trace, sets logging up even when it is dropped, so the registry has to be ready
// before this runs. Narrow and wide calls alternate.
void WriteOneOfEach() {
  KRLogger logger("Directory");
  logger.Trace("t");
  logger.Debug(u"d");
  logger.Error("e");
  logger.Fatal(u"f");
}

struct LevelCase {
  const char* name;
  std::optional<std::uint32_t> stored;
  // Differs from the stored number just when nothing was stored: the default 2 is then written.
  std::uint32_t writtenBack;
  bool trace, debug, error, fatal;
};

// Shown in test output by its name.
void PrintTo(const LevelCase& c, std::ostream* out) { *out << c.name; }

class LogLevelValue : public LoggingTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(LogLevelValue, ChoosesTheSeveritiesWrittenAndIsWrittenBack) {
  const auto& c = GetParam();
  if (c.stored) setProductDword("LogLevel", *c.stored);
  WriteOneOfEach();
  EXPECT_EQ(readDefaultLog(), BannerEntry() + EntriesWritten(c.trace, c.debug, c.error, c.fatal));
  EXPECT_EQ(productDword("LogLevel"), c.writtenBack);
  // Nothing may appear under WOW6432Node, where a 32-bit process's plain write would land.
  EXPECT_EQ(productDwordIn32BitView("LogLevel"), std::nullopt);
  EXPECT_EQ(static_cast<std::uint32_t>(CurrentLogLevel()), c.writtenBack);
}

// An unknown number such as 7 logs like Debug but is kept and written back as 7, not normalised to
// 2.
INSTANTIATE_TEST_SUITE_P(Levels, LogLevelValue,
                         ::testing::Values(LevelCase{"Absent", std::nullopt, 2, false, true, true, true},
                                           LevelCase{"Fatal", 0, 0, false, false, false, true},
                                           LevelCase{"Error", 1, 1, false, false, true, true},
                                           LevelCase{"Debug", 2, 2, false, true, true, true},
                                           LevelCase{"Trace", 3, 3, true, true, true, true},
                                           LevelCase{"OtherNumber", 7, 7, false, true, true, true},
                                           LevelCase{"Largest", 0xFFFFFFFF, 0xFFFFFFFF, false, true, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

using LogLevelTest = LoggingTest;

TEST_F(LogLevelTest, AValueLongerThanFourBytesCountsAsDebugAndIsReplacedByIt) {
  // As UTF-16 text with its closing zero "13" takes six bytes, too many for a four-byte number, so
  // it is neither read as 13 nor kept.
  setProductString("LogLevel", "13");
  WriteOneOfEach();
  EXPECT_EQ(readDefaultLog(), BannerEntry() + EntriesWritten(false, true, true, true));
  EXPECT_EQ(productDword("LogLevel"), 2u);
}

TEST_F(LogLevelTest, TheLevelOfThe32BitViewIsNotRead) {
  machine::registry::setDword(testMachine_.machine().db(), Root::LocalMachine,
                              "SOFTWARE\\WOW6432Node\\Corvane\\Tallyvane", "LogLevel", 3);
  WriteOneOfEach();
  EXPECT_EQ(readDefaultLog(), BannerEntry() + EntriesWritten(false, true, true, true));
  EXPECT_EQ(productDword("LogLevel"), 2u);
  EXPECT_EQ(productDwordIn32BitView("LogLevel"), 3u);
}

TEST_F(LogLevelTest, NotUnderWow64TheNativeViewHoldsTheLevel) {
  testMachine_.machine().overrideFact("process.wow64", "0");
  setProductDword("LogLevel", 1);
  WriteOneOfEach();
  EXPECT_EQ(readDefaultLog(), BannerEntry() + EntriesWritten(false, false, true, true));
  EXPECT_EQ(productDword("LogLevel"), 1u);
}

TEST_F(LogLevelTest, AFailedWow64QueryUsesTheProcessesOwnView) {
  // Without an answer from IsWow64Process the 64-bit view is not asked for, and the registry's
  // redirection sends this 32-bit process to WOW6432Node; the level lands there.
  machine::armFault("IsWow64Process", ERROR_ACCESS_DENIED);
  WriteOneOfEach();
  EXPECT_EQ(productDwordIn32BitView("LogLevel"), 2u);
  EXPECT_EQ(productDword("LogLevel"), std::nullopt);
}

struct UnwritableCase {
  const char* name;
  void (*makeUnwritable)(machine::Machine& machine);
};

// Shown in test output by its name.
void PrintTo(const UnwritableCase& c, std::ostream* out) { *out << c.name; }

class UnwritableProductKey : public LoggingTest, public ::testing::WithParamInterface<UnwritableCase> {};

TEST_P(UnwritableProductKey, LogsFatalEntriesOnlyAndWritesNoLevel) {
  GetParam().makeUnwritable(testMachine_.machine());
  WriteOneOfEach();
  // The failed write costs the default level as well: Debug would let three severities through,
  // but just Fatal remains.
  EXPECT_EQ(readDefaultLog(), BannerEntry() + EntriesWritten(false, false, false, true));
  EXPECT_EQ(productDword("LogLevel"), std::nullopt);
  EXPECT_EQ(CurrentLogLevel(), kLogLevelFatal);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, UnwritableProductKey,
    ::testing::Values(UnwritableCase{"ReadOnlyKey",
                                     [](machine::Machine& machine) {
                                       // The key has to exist before it can be given a rule, and
                                       // the rule is what makes the later write fail.
                                       const auto key = machine::registry::ensurePath(machine.db(), Root::LocalMachine,
                                                                                      kProductKeyPath);
                                       machine::registry::setAccessRule(machine.db(), key,
                                                                        machine::registry::AccessRule::ReadOnly);
                                     }},
                      UnwritableCase{"ProcessNotElevated",
                                     [](machine::Machine& machine) { machine.overrideFact("process.elevated", "0"); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LogLevelTest, SetLogLevelWithoutForceLeavesAnEqualLevelAlone) {
  WriteOneOfEach();
  // The 9 goes in behind the logging code's back, as a marker: while it stays, SetLogLevel has
  // written nothing. The level in force is already 2, so the unforced call skips the write, the
  // forced one replaces 9 with 2, and 3 is written unforced because it differs.
  setProductDword("LogLevel", 9);
  SetLogLevel(kLogLevelDebug, false);
  EXPECT_EQ(productDword("LogLevel"), 9u);
  SetLogLevel(kLogLevelDebug, true);
  EXPECT_EQ(productDword("LogLevel"), 2u);
  SetLogLevel(kLogLevelTrace, false);
  EXPECT_EQ(productDword("LogLevel"), 3u);
  // Only the root logger takes the level: POCO loggers bound later inherit it, bound ones keep theirs.
  KRLogger("Directory").Trace("dropped");
  KRLogger("Later").Trace("t");
  EXPECT_EQ(readDefaultLog(),
            BannerEntry() + EntriesWritten(false, true, true, true) + RegularEntry("Trace", "Later", "t"));
}

}  // namespace
}  // namespace kr::test
