/*
 * Checks the time calls of Windows, the C run-time library and ATL against one virtual clock and
 * one machine zone. Tests set the zone as a fact on the machine, and the calls pick it up from
 * there. The clock starts at kTestEpochMs, noon UTC on 15 January 2026, and Sleep moves it
 * forward, so expected values are exact and no test really waits.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "atl/Time.h"
#include "crt/Time.h"
#include "crt/Utf.h"
#include "machine/Clock.h"
#include "machine/Faults.h"
#include "support/TestMachine.h"
#include "win32/Time.h"

namespace {

class TimeTest : public kr::test::MachineTest {
 protected:
  // Takes a zone in the POSIX TZ form, where CET-1 lies one hour east of UTC and EST5EDT five
  // hours west.
  void useZone(const char* zone) { testMachine_.machine().setFact("time.zone", zone); }
};

SYSTEMTIME at(WORD year, WORD month, WORD day, WORD hour = 0, WORD minute = 0, WORD second = 0) {
  // The day of the week is left 0, Sunday, whatever the date, so the calls under test cannot
  // depend on it being right.
  return SYSTEMTIME{year, month, 0, day, hour, minute, second, 0};
}

std::string text(const SYSTEMTIME& t) {
  char out[40];
  std::snprintf(out, sizeof out, "%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                t.wSecond);
  return out;
}

// A yearly change: month, day of the week, its occurrence (5: the last) and the hour.
std::string rule(const SYSTEMTIME& t) {
  return std::to_string(t.wMonth) + "/" + std::to_string(t.wDayOfWeek) + "/" + std::to_string(t.wDay) + " " +
         std::to_string(t.wHour) + ":" + std::to_string(t.wMinute);
}

TEST_F(TimeTest, ZoneInformationDescribesTheMachineZone) {
  const struct {
    const char* zone;
    DWORD result;
    LONG bias;
    LONG daylightBias;
    std::string toDaylight;
    // The results depend on the clock standing in January: standard time in the north, daylight
    // time in the south. Bias is the minutes added to local time to reach UTC, so IST-5:30 gives
    // -330 and EST5 gives 300. "3/0/5 2:0" is the last Sunday of March at 2:00.
    std::string toStandard;
  } cases[] = {
      {"UTC0", TIME_ZONE_ID_UNKNOWN, 0, 0, "0/0/0 0:0", "0/0/0 0:0"},
      {"CET-1", TIME_ZONE_ID_UNKNOWN, -60, 0, "0/0/0 0:0", "0/0/0 0:0"},
      {"IST-5:30", TIME_ZONE_ID_UNKNOWN, -330, 0, "0/0/0 0:0", "0/0/0 0:0"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", TIME_ZONE_ID_STANDARD, -60, -60, "3/0/5 2:0", "10/0/5 3:0"},
      {"EST5EDT,M3.2.0,M11.1.0", TIME_ZONE_ID_STANDARD, 300, -60, "3/0/2 2:0", "11/0/1 2:0"},
      {"AEST-10AEDT,M10.1.0,M4.1.0/3", TIME_ZONE_ID_DAYLIGHT, -600, -60, "10/0/1 2:0", "4/0/1 3:0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone);
    useZone(c.zone);
    // Not initialised, so the comparisons depend on the call filling in the fields itself.
    TIME_ZONE_INFORMATION info;
    EXPECT_EQ(GetTimeZoneInformation(&info), c.result);
    EXPECT_EQ(info.Bias, c.bias);
    EXPECT_EQ(info.StandardBias, 0);
    EXPECT_EQ(info.DaylightBias, c.daylightBias);
    EXPECT_EQ(rule(info.DaylightDate), c.toDaylight);
    EXPECT_EQ(rule(info.StandardDate), c.toStandard);
  }
}

TEST_F(TimeTest, LocalTimesTurnIntoUtcByTheZoneRules) {
  const struct {
    const char* zone;
    SYSTEMTIME local;
    // In July the CEST zone adds -60 and -60 minutes, so 12:00 becomes 10:00. The two New York
    // rows on 8 March surround the change: 1:59:59 plus 5 hours is 06:59:59, and 3:00 plus 4 hours
    // is 07:00:00, one second later. In the southern zone January is the daylight half, 11 hours
    // ahead, and June is 10 hours ahead.
    std::string utc;
  } cases[] = {
      {"UTC0", at(2026, 1, 15, 12), "2026-01-15 12:00:00"},
      {"CET-1", at(2026, 7, 1, 0, 30), "2026-06-30 23:30:00"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", at(2026, 1, 15, 12), "2026-01-15 11:00:00"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", at(2026, 7, 1, 12), "2026-07-01 10:00:00"},
      {"EST5EDT,M3.2.0,M11.1.0", at(2026, 3, 8, 1, 59, 59), "2026-03-08 06:59:59"},
      {"EST5EDT,M3.2.0,M11.1.0", at(2026, 3, 8, 3), "2026-03-08 07:00:00"},
      {"EST5EDT,M3.2.0,M11.1.0", at(2027, 12, 31, 23), "2028-01-01 04:00:00"},
      {"AEST-10AEDT,M10.1.0,M4.1.0/3", at(2026, 1, 15, 12), "2026-01-15 01:00:00"},
      {"AEST-10AEDT,M10.1.0,M4.1.0/3", at(2026, 6, 15, 12), "2026-06-15 02:00:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + text(c.local));
    useZone(c.zone);
    TIME_ZONE_INFORMATION info;
    ASSERT_NE(GetTimeZoneInformation(&info), TIME_ZONE_ID_INVALID);
    SYSTEMTIME utc{};
    ASSERT_TRUE(TzSpecificLocalTimeToSystemTime(&info, &c.local, &utc));
    EXPECT_EQ(text(utc), c.utc);
    SYSTEMTIME active{};
    ASSERT_TRUE(TzSpecificLocalTimeToSystemTime(nullptr, &c.local, &active));
    EXPECT_EQ(text(active), c.utc) << "no zone given: the machine's";
  }
}

TEST_F(TimeTest, AGivenZoneIsUsedRatherThanTheMachines) {
  TIME_ZONE_INFORMATION twoHoursEast{};
  // The change dates remain zero, which means no daylight time, so -120 applies all year and 12:00
  // becomes 10:00.
  twoHoursEast.Bias = -120;
  const SYSTEMTIME local = at(2026, 1, 15, 12);
  SYSTEMTIME utc{};
  ASSERT_TRUE(TzSpecificLocalTimeToSystemTime(&twoHoursEast, &local, &utc));
  EXPECT_EQ(text(utc), "2026-01-15 10:00:00");
}

TEST_F(TimeTest, ZoneCallsRefuseBadArgumentsAndFailAtTheirFaultPoint) {
  const SYSTEMTIME bad = at(2026, 2, 30);
  SYSTEMTIME utc{};
  EXPECT_FALSE(TzSpecificLocalTimeToSystemTime(nullptr, &bad, &utc));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(GetTimeZoneInformation(nullptr), TIME_ZONE_ID_INVALID);
  kr::machine::armFault("GetTimeZoneInformation", ERROR_GEN_FAILURE, 1);
  TIME_ZONE_INFORMATION info;
  EXPECT_EQ(GetTimeZoneInformation(&info), TIME_ZONE_ID_INVALID);
  EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE);
  // TIME_ZONE_ID_UNKNOWN is a success here: it means a zone without daylight time, not a failed
  // call.
  EXPECT_EQ(GetTimeZoneInformation(&info), TIME_ZONE_ID_UNKNOWN) << "armed for one call";
}

TEST_F(TimeTest, DatesFormatByTheirPicture) {
  const struct {
    const char16_t* picture;
    SYSTEMTIME date;
    std::u16string text;
  } cases[] = {
      {u"M/d/yyyy", at(2026, 1, 5), u"1/5/2026"},
      {u"dd.MM.yyyy", at(2026, 1, 5), u"05.01.2026"},
      {u"yy-MMM-dd ddd", at(2026, 1, 5), u"26-Jan-05 Mon"},
      {u"dddd, MMMM d, y", at(2009, 12, 31), u"Thursday, December 31, 9"},
      {u"'Day' d ''x'' 'it''s'", at(2026, 1, 5), u"Day 5 x it's"},
      {u"yyyy-MM-dd", at(2024, 2, 29, 23, 59), u"2024-02-29"},
  };
  for (const auto& c : cases) {
    WCHAR buffer[64];
    SYSTEMTIME date = c.date;
    date.wDayOfWeek = 6;  // whatever the caller left there
    // The returned length counts the terminator: 1/5/2026 has 8 characters and gives 9.
    EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, 0, &date, c.picture, buffer, 64),
              static_cast<int>(c.text.size() + 1));
    EXPECT_EQ(std::u16string(buffer), c.text) << kr::toUtf8(c.picture);
  }
}

TEST_F(TimeTest, DateFormatUsesTheUserShortDateAndTheSizeConventions) {
  const SYSTEMTIME date = at(2026, 1, 15);
  WCHAR buffer[16];
  EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, 0, &date, nullptr, buffer, 16), 10);
  EXPECT_EQ(std::u16string(buffer), u"1/15/2026");
  testMachine_.machine().setFact("locale.short_date", "dd.MM.yyyy");
  // A size of 0 asks for the length, 10 characters and the terminator. A buffer of 10 is therefore
  // one too small in the next call.
  EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, 0, &date, nullptr, nullptr, 0), 11);
  EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, 0, &date, nullptr, buffer, 10), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, 0, nullptr, nullptr, buffer, 16), 11);
  EXPECT_EQ(std::u16string(buffer), u"15.01.2026") << "no date: today on the machine's clock";

  const SYSTEMTIME invalid = at(2026, 13, 1);
  EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, 0, &invalid, nullptr, buffer, 16), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // A null buffer is allowed only together with size 0.
  EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, 0, &date, nullptr, nullptr, 16), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(TimeTest, VirtualClockDrivesTheTimeCalls) {
  SYSTEMTIME now{};
  GetSystemTime(&now);
  EXPECT_EQ(text(now), "2026-01-15 12:00:00");
  EXPECT_EQ(now.wDayOfWeek, 4);
  const DWORD ticks = GetTickCount();
  Sleep(60000);
  // Compares a difference, since the starting tick count is not fixed by the test.
  EXPECT_EQ(GetTickCount() - ticks, 60000u);
  EXPECT_EQ(_time64(nullptr), kr::test::kTestEpochMs / 1000 + 60);
  __time64_t stored = 0;
  _time64(&stored);
  EXPECT_EQ(stored, kr::test::kTestEpochMs / 1000 + 60);
}

TEST_F(TimeTest, RunTimeBreaksDownTimesOfItsRangeOnly) {
  useZone("CET-1");
  const struct {
    __time64_t time;
    int result;
    int hour;
  } cases[] = {
      {0, 0, 1},        {kr::test::kTestEpochMs / 1000, 0, 13}, {32535215999LL, 0, 0}, {32535216000LL, EINVAL, -1},
      {-1, EINVAL, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time);
    struct tm fields {};
    // Marks the field, so a call that reports success without writing it cannot pass the row that
    // expects hour 0.
    fields.tm_hour = -1;
    EXPECT_EQ(_localtime64_s(&fields, &c.time), c.result);
    if (c.result == 0) {
      EXPECT_EQ(fields.tm_hour, c.hour);
    }
  }
  const __time64_t time = 0;
  EXPECT_EQ(_localtime64_s(nullptr, &time), EINVAL);
}

TEST_F(TimeTest, CTimeIsBuiltFromLocalFields) {
  useZone("CET-1");
  // 13:00 in a zone one hour ahead is 12:00 UTC, the test epoch.
  EXPECT_EQ(CTime(2026, 1, 15, 13, 0, 0).GetTime(), kr::test::kTestEpochMs / 1000);
  EXPECT_EQ(CTime(at(2026, 1, 15, 13)).GetTime(), kr::test::kTestEpochMs / 1000);
  EXPECT_EQ(CTime(at(1899, 12, 31)).GetTime(), 0) << "a year before 1900 gives 0";
  // Unlike the year before 1900 above, a date from 1900 on that lies before 1970 gives -1, and
  // GetLocalTm refuses that value with a null pointer.
  EXPECT_EQ(CTime(1969, 1, 1, 0, 0, 0).GetTime(), -1);
  struct tm fields {};
  ASSERT_NE(CTime(kr::test::kTestEpochMs / 1000).GetLocalTm(&fields), nullptr);
  EXPECT_EQ(fields.tm_hour, 13);
  EXPECT_EQ(CTime(-1).GetLocalTm(&fields), nullptr);
}

}  // namespace
