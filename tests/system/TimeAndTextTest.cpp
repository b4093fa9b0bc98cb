/*
 * Checks the UTC time helper, the date text shown to users and the conversion to UTF-8. The time
 * tests set the zone, clock and date picture of a simulated machine and then compare times or
 * texts, while the conversion needs no machine.
 */
#include <gtest/gtest.h>

#include <string>

#include "machine/Clock.h"
#include "machine/Faults.h"
#include "support/TestMachine.h"
#include "system/UtcTime.h"
#include "system/Utf8.h"
#include "win32/Errors.h"

namespace {

using kr::test::kTestEpochMs;
constexpr __time64_t kNow = kTestEpochMs / 1000;
// 2026-07-15 12:00:00 UTC, in summer time where the zone has one.
constexpr __time64_t kSummer = 1784116800;

class UtcTimeTest : public kr::test::MachineTest {
 protected:
  void useZone(const char* zone) { testMachine_.machine().setFact("time.zone", zone); }
};

// Reads a time in the machine's current zone, so the zone has to be set before the call.
std::string localReading(CTime time) {
  struct tm fields {};
  if (!time.GetLocalTm(&fields)) return "(none)";
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &fields);
  return text;
}

TEST_F(UtcTimeTest, UtcNowReadsLocallyAsTheUtcClock) {
  const struct {
    const char* zone;
    __time64_t clock;
    __time64_t shift;
    const char* reading;
  } cases[] = {
      {"UTC0", kNow, 0, "2026-01-15 12:00:00"},
      {"CET-1", kNow, -3600, "2026-01-15 12:00:00"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", kNow, -3600, "2026-01-15 12:00:00"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", kSummer, -7200, "2026-07-15 12:00:00"},
      {"EST5EDT,M3.2.0,M11.1.0", kNow, 5 * 3600, "2026-01-15 12:00:00"},
      {"IST-5:30", kNow, -19800, "2026-01-15 12:00:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone);
    useZone(c.zone);
    // The extra 999 ms must be dropped, not rounded up to the next second.
    kr::machine::useVirtualClock(c.clock * 1000 + 999);
    const CTime utc = GetUtcNow();
    // The time is shifted so that reading it locally shows UTC. With CET-1 in summer the clock is
    // two hours ahead, so 7200 seconds are taken off and the local reading adds them back.
    EXPECT_EQ(utc.GetTime(), c.clock + c.shift);
    EXPECT_EQ(localReading(utc), c.reading);
  }
}

TEST_F(UtcTimeTest, UtcNowIsThePlainTimeWhenTheZoneCannotBeRead) {
  useZone("CET-1");
  kr::machine::armFault("GetTimeZoneInformation", ERROR_GEN_FAILURE, 1);
  // Without zone data no shift is made, although CET-1 would call for -3600.
  EXPECT_EQ(GetUtcNow().GetTime(), kNow);
}

TEST_F(UtcTimeTest, DisplayDateIsTheUsersShortDateAndOneBlank) {
  const struct {
    const char* zone;
    const char* picture;
    __time64_t time;
    std::u16string text;
  } cases[] = {
      {"UTC0", "M/d/yyyy", 0, u"(null)"},           {"UTC0", "M/d/yyyy", kNow, u"1/15/2026 "},
      {"UTC0", "dd.MM.yyyy", kNow, u"15.01.2026 "}, {"CET-1", "M/d/yyyy", kNow + 11 * 3600 + 1800, u"1/16/2026 "},
      {"UTC0", "M/d/yyyy", 1, u"1/1/1970 "},        {"UTC0", "M/d/yyyy", -1, u" "},
      {"UTC0", "M/d/yyyy", 32535216000LL, u" "},
  };
  // Time 0 stands for no date. Times outside the valid range, -1 and the first second of the year
  // 3001, leave just the blank. In CET-1, 23:30 UTC is already 00:30 on the 16th.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time);
    useZone(c.zone);
    testMachine_.machine().setFact("locale.short_date", c.picture);
    EXPECT_EQ(FormatDateForDisplay(CTime(c.time)), c.text);
  }
}

TEST(Utf8Test, ConvertsUpToTheFirstZero) {
  // The expected Grüße is written as two literals because the e would otherwise be read as another
  // digit of the hexadecimal escape before it. The lengths 12 and 6 keep the zeros inside the wide
  // strings.
  const struct {
    std::u16string wide;
    std::string utf8;
  } cases[] = {
      {u"", ""},
      {u"Tallyvane", "Tallyvane"},
      {u"Grüße 😀",
       "Gr\xC3\xBC\xC3\x9F"
       "e \xF0\x9F\x98\x80"},
      {std::u16string(u"before\0after", 12), "before"},
      {std::u16string(u"\0after", 6), ""},
  };
  for (const auto& c : cases) {
    const std::string utf8 = ToUtf8(c.wide);
    EXPECT_EQ(utf8, c.utf8);
    EXPECT_EQ(utf8.size(), c.utf8.size());
  }
}

}  // namespace
