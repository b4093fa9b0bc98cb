/*
 * Writes entries through KRLogger objects and compares the whole default log file with the
 * expected text, so a missing, extra or misplaced entry fails a test as surely as a wrong
 * character. The first logging call of a test sets logging up and writes the banner, even if its
 * own message is dropped. What the set-up depends on, such as the stored level, is therefore
 * prepared before that call. Time comes from a virtual clock, which makes the stamps predictable.
 */
#include <Poco/Logger.h>
#include <gtest/gtest.h>

#include "KRLogger/AreaLoggers.h"
#include "KRLogger/KRLogger.h"
#include "LoggingFixture.h"
#include "machine/Clock.h"

namespace kr::test {
namespace {

using KRLoggerTest = LoggingTest;

TEST_F(KRLoggerTest, FirstEntryIsTheBannerThenEntriesInTheRegularLayout) {
  KRLogger logger("Directory");
  logger.Debug(u"Service %s is in state %d", u"ZERedeviva", 1);
  // The sleep moves the machine's clock: 61,000 ms past 12:00:00 is the 12:01:01 expected of the
  // second entry.
  machine::sleepMilliseconds(61'000);
  logger.Error("code %d", 1722);
  EXPECT_EQ(readDefaultLog(), BannerEntry() + RegularEntry("Debug", "Directory", "Service ZERedeviva is in state 1") +
                                  RegularEntry("Error", "Directory", "code 1722", "2026-01-15 12:01:01"));
}

TEST_F(KRLoggerTest, DatesAndTimesAreTheMachinesLocalTime) {
  // In this POSIX notation the number is added to local time to reach UTC, so CET-1 runs an hour
  // ahead and 12:00 becomes 13:00. The banner is stamped in local time too.
  testMachine_.machine().setFact("time.zone", "CET-1");
  KRLogger("Database").Debug("connected");
  EXPECT_EQ(readDefaultLog(),
            BannerEntry("2026-01-15 13:00:00") + RegularEntry("Debug", "Database", "connected", "2026-01-15 13:00:00"));
}

// Each entry's local hour follows the zone's rules at the entry's own time, whatever the
// host's present season: one winter and one summer entry, an hour apart in their offsets.
TEST_F(KRLoggerTest, EachEntryHasTheLocalTimeOfItsOwnMoment) {
  testMachine_.machine().setFact("time.zone", "CET-1CEST,M3.5.0,M10.5.0/3");
  KRLogger logger("Database");
  logger.Debug("winter");
  // 181 days after 15 January is 15 July, when the zone's summer rule gives two hours ahead of
  // UTC: 12:00 becomes 14:00. The LL suffix matters, since the product, 15,638,400,000 ms,
  // overflows a 32-bit int.
  machine::useVirtualClock(kTestEpochMs + 181LL * 24 * 3600 * 1000);
  logger.Debug("summer");
  EXPECT_EQ(readDefaultLog(), BannerEntry("2026-01-15 13:00:00") +
                                  RegularEntry("Debug", "Database", "winter", "2026-01-15 13:00:00") +
                                  RegularEntry("Debug", "Database", "summer", "2026-07-15 14:00:00"));
}

TEST_F(KRLoggerTest, DroppedFirstMessageStillSetsUpLoggingOnceAndBinds) {
  KRLogger logger("Directory");
  logger.Trace("dropped %s", "at the default level");
  EXPECT_EQ(readDefaultLog(), BannerEntry());
  EXPECT_EQ(productDword("LogLevel"), 2u);
  EXPECT_TRUE(Poco::Logger::has("Directory"));

  // The set-up is not run again: no second banner, and a changed level waits for the next process.
  setProductDword("LogLevel", 3);
  logger.Trace("still dropped");
  KRLogger("Other").Debug("written");
  EXPECT_EQ(readDefaultLog(), BannerEntry() + RegularEntry("Debug", "Other", "written"));
}

TEST_F(KRLoggerTest, SeverityNamesOfTheEightOperationsAtTraceLevel) {
  setProductDword("LogLevel", 3);
  KRLogger logger("ADS");
  logger.Trace("t%d", 1);
  logger.Debug("d%d", 2);
  logger.Error("e%d", 3);
  logger.Fatal("f%d", 4);
  logger.Trace(u"t%d", 5);
  logger.Debug(u"d%d", 6);
  logger.Error(u"e%d", 7);
  logger.Fatal(u"f%d", 8);
  logger.TraceText("text 9");
  logger.DebugText("text 10");
  EXPECT_EQ(readDefaultLog(), BannerEntry() + RegularEntry("Trace", "ADS", "t1") + RegularEntry("Debug", "ADS", "d2") +
                                  RegularEntry("Error", "ADS", "e3") + RegularEntry("Fatal", "ADS", "f4") +
                                  RegularEntry("Trace", "ADS", "t5") + RegularEntry("Debug", "ADS", "d6") +
                                  RegularEntry("Error", "ADS", "e7") + RegularEntry("Fatal", "ADS", "f8") +
                                  RegularEntry("Trace", "ADS", "text 9") + RegularEntry("Debug", "ADS", "text 10"));
}

TEST_F(KRLoggerTest, WideTextReachesTheFileAsUtf8AndNarrowTextByteForByte) {
  KRLogger logger("Directory");
  logger.Debug(u"Gr\u00f6\u00dfe %s", u"\u20ac \U0001F600");
  // Neither 0xE9 before a space nor 0xFF is valid UTF-8, so a conversion of narrow text would show
  // up as changed bytes.
  logger.Debug("%s", "caf\xe9 \xff");
  // The literal is split after \x9f because a hex escape would otherwise swallow the following e.
  // The emoji, a surrogate pair in UTF-16, has to come out as one four-byte sequence.
  EXPECT_EQ(readDefaultLog(), BannerEntry() +
                                  RegularEntry("Debug", "Directory",
                                               "Gr\xc3\xb6\xc3\x9f"
                                               "e \xe2\x82\xac \xf0\x9f\x98\x80") +
                                  RegularEntry("Debug", "Directory", "caf\xe9 \xff"));
}

TEST_F(KRLoggerTest, TheTwoUpdateObjectsWriteThroughOnePocoLogger) {
  g_UpdaterLogger.Debug("from the updater");
  g_UpdateLogger.Debug("from the plain object");
  // POCO keeps one logger per name, so raising the threshold here silences Debug on both objects
  // while Error still passes.
  Poco::Logger::get("Update").setLevel(Poco::Message::PRIO_ERROR);
  g_UpdaterLogger.Debug("dropped");
  g_UpdateLogger.Debug("dropped too");
  g_UpdateLogger.Error("written");
  EXPECT_EQ(readDefaultLog(), BannerEntry() + RegularEntry("Debug", "Update", "from the updater") +
                                  RegularEntry("Debug", "Update", "from the plain object") +
                                  RegularEntry("Error", "Update", "written"));
}

TEST_F(KRLoggerTest, ProcessWideObjectsCarryTheirChannels) {
  g_ADSLogger.Debug("a");
  g_DirectoryLogger.Debug(u"d");
  EXPECT_EQ(readDefaultLog(),
            BannerEntry() + RegularEntry("Debug", "ADS", "a") + RegularEntry("Debug", "Directory", "d"));
}

TEST_F(KRLoggerTest, EmptyChannelWritesThroughTheRootLoggerWithAnEmptySource) {
  KRLogger logger("");
  logger.Debug("root entry");
  EXPECT_EQ(readDefaultLog(), BannerEntry() + "2026-01-15 12:00:00 - Debug: <  > : root entry \r\n");
}

TEST_F(KRLoggerTest, LongMessagesAreWrittenWhole) {
  // At 1000 characters neither message fits the 150-character first pass of FormatGrowing, and the
  // wide w's become one UTF-8 byte each.
  const std::string narrow(1000, 'n');
  const std::u16string wide(1000, u'w');
  KRLogger logger("Database");
  logger.Debug("%s", narrow.c_str());
  logger.Error(u"%s", wide.c_str());
  EXPECT_EQ(readDefaultLog(), BannerEntry() + RegularEntry("Debug", "Database", narrow) +
                                  RegularEntry("Error", "Database", std::string(1000, 'w')));
}

TEST_F(KRLoggerTest, AFormatThatAlwaysFailsIsCutWhereItFailedAndLoggingCarriesOn) {
  KRLogger logger("Database");
  // A lone surrogate has no multibyte form, so %ls fails whatever the buffer size. Just the text
  // formatted before it, "bad ", is kept, and the next call is unaffected.
  const wchar_t unpaired[] = {static_cast<wchar_t>(0xD800), 0};
  logger.Debug("bad %ls", unpaired);
  logger.Debug("after");
  EXPECT_EQ(readDefaultLog(),
            BannerEntry() + RegularEntry("Debug", "Database", "bad ") + RegularEntry("Debug", "Database", "after"));
}

}  // namespace
}  // namespace kr::test
