/*
 * Checks the SQL kit's value types from the outside: dates as OLE day numbers, parameters that
 * change type, exception texts, and connection strings taken apart. Most tests walk a table of
 * cases and name the case with SCOPED_TRACE, so a failure shows its input. The parameter tests
 * write through the reference a setter returns and read back through a getter of the same or
 * another type, which is where the conversions happen.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "crt/Utf.h"
#include "sqlkit/SQLAPI.h"
#include "sqlkit/ServerAddress.h"

namespace kr::test {
namespace {

// An OLE date counts days from 1899-12-30, with the time of day as a fraction. 13:14:15 is 47655
// seconds, and 47655 / 86400 gives the .5515625 of the third case.
TEST(DateTimeTest, OleAutomationDatesRoundTripTheCalendarFields) {
  struct Case {
    int year, month, day, hour, minute, second;
    double ole;
  };
  // Before day zero the fraction still runs forward from midnight: -1.25 is one day back, then a
  // quarter of a day on, so 1899-12-29 06:00 and not 18:00 of the day before.
  const Case cases[] = {
      {1899, 12, 30, 0, 0, 0, 0.0},     {1900, 1, 1, 0, 0, 0, 2.0},     {2019, 5, 6, 13, 14, 15, 43591.55156250},
      {2026, 1, 15, 12, 0, 0, 46037.5}, {1899, 12, 29, 6, 0, 0, -1.25}, {2000, 2, 29, 23, 59, 59, 36585.99998843},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ole);
    const SADateTime fields(c.year, c.month, c.day, c.hour, c.minute, c.second);
    // A tolerance of 1e-6 days is 0.0864 seconds, so being off by one second fails.
    EXPECT_NEAR(static_cast<double>(fields), c.ole, 1e-6);
    const SADateTime back(c.ole);
    EXPECT_EQ(back.GetYear(), c.year);
    EXPECT_EQ(back.GetMonth(), c.month);
    EXPECT_EQ(back.GetDay(), c.day);
    EXPECT_EQ(back.GetHour(), c.hour);
    EXPECT_EQ(back.GetMinute(), c.minute);
    EXPECT_EQ(back.GetSecond(), c.second);
  }
  EXPECT_EQ(static_cast<double>(SADateTime()), 0.0);  // the empty date
}

TEST(DateTimeTest, AStructTmIsNormalisedAndGivesItsWeekday) {
  struct tm fields {};
  // tm_year counts from 1900 and tm_mon from 0, so these fields say December 2019.
  fields.tm_year = 2019 - 1900;
  fields.tm_mon = 11;
  fields.tm_mday = 31;
  fields.tm_hour = 23;
  fields.tm_min = 59;
  fields.tm_sec = 60;  // one second past the end of the year
  const SADateTime value(fields);
  EXPECT_EQ(value.GetYear(), 2020);
  EXPECT_EQ(value.GetMonth(), 1);
  EXPECT_EQ(value.GetDay(), 1);
  EXPECT_EQ(value.GetSecond(), 0);
  const struct tm back = value;
  EXPECT_EQ(back.tm_wday, 3);  // a Wednesday
  EXPECT_EQ(back.tm_yday, 0);
  // A negative tm_isdst means that it is not known whether daylight saving time applies.
  EXPECT_EQ(back.tm_isdst, -1);
}

// The setter itself sets the type and clears null, before anything is assigned through the
// reference it returns. The reference leads to the parameter's own storage, so a later write
// through it shows in asLong().
TEST(ParamTest, SettersTypeTheParameterClearNullAndGiveAWritableValue) {
  SAParam param(u"p");
  EXPECT_TRUE(param.isNull());
  param.setAsLong() = 5;
  EXPECT_EQ(param.DataType(), SA_dtLong);
  EXPECT_FALSE(param.isNull());
  EXPECT_EQ(param.asLong(), 5);
  param.setAsNull();
  EXPECT_TRUE(param.isNull());
  EXPECT_EQ(param.asLong(), 0);
  std::int32_t& value = param.setAsLong();
  EXPECT_FALSE(param.isNull());
  value = 7;
  EXPECT_EQ(param.asLong(), 7);
  param.setAsString() = u"text";
  EXPECT_EQ(param.DataType(), SA_dtString);
  EXPECT_EQ(param.asString(), u"text");
  param.setAsBool() = true;
  EXPECT_EQ(param.asString(), u"1");
  param.setAsDateTime() = SADateTime(2019, 5, 6, 13, 14, 15);
  EXPECT_EQ(param.asString(), u"2019-05-06 13:14:15");
}

// Reading text as a number skips leading spaces and stops at the first character that does not
// fit, giving 0 when there are no digits. The boolean is not just that number compared with 0:
// "true" is 0 as a number, yet true.
TEST(ParamTest, ConversionsBetweenTypesFollowTheKitsTextForms) {
  struct Case {
    const char16_t* text;
    std::int32_t asLong;
    bool asBool;
  };
  const Case cases[] = {
      {u"42", 42, true}, {u"  -7x", -7, true}, {u"abc", 0, false}, {u"true", 0, true}, {u"0", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(toUtf8(c.text));
    SAParam param(u"p");
    param.setAsString() = c.text;
    EXPECT_EQ(param.asLong(), c.asLong);
    EXPECT_EQ(param.asBool(), c.asBool);
  }
  SAParam date(u"d");
  date.setAsString() = u"2019-05-06 13:14:15.250";
  EXPECT_EQ(date.asDateTime().GetMinute(), 14);
  // The fraction is in nanoseconds, so .250 becomes 250000000.
  EXPECT_EQ(date.asDateTime().Fraction(), 250000000u);
  // Text that cannot be read as a date gives the empty date and does not throw.
  date.setAsString() = u"not a date";
  EXPECT_EQ(static_cast<double>(date.asDateTime()), 0.0);
  SAParam real(u"r");
  real.setAsDouble() = -2.75;
  // Conversion cuts towards zero; rounding down would give -3.
  EXPECT_EQ(real.asLong(), -2);
  EXPECT_EQ(real.asString(), u"-2.75");
}

// In C++ a plain cast of a double outside the target's range is undefined, so the conversion has
// to check the range first. NaN has no nearest limit and becomes 0.
TEST(ParamTest, ANumberBeyondThirtyTwoBitsSaturatesAsLong) {
  struct Case {
    double value;
    std::int32_t asLong;
  };
  // The smallest value is written as -2147483647 - 1 because 2147483648 does not fit a 32-bit int,
  // and its negation would have a wider type.
  const Case cases[] = {
      {5000000000.0, 2147483647}, {-5000000000.0, -2147483647 - 1},
      {2147483647.5, 2147483647}, {-2147483648.0, -2147483647 - 1},
      {std::nan(""), 0},          {HUGE_VAL, 2147483647},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    SAParam param(u"p");
    param.setAsDouble() = c.value;
    EXPECT_EQ(param.asLong(), c.asLong);
  }
}

// The newline stands only between messages, so an error with no nested ones gives just its own
// text.
TEST(ExceptionTest, ErrTextPutsEachNestedMessageOnItsOwnLine) {
  const SAException error(-2147467259, u"outer", {u"inner one", u"inner two"});
  EXPECT_EQ(error.ErrNativeCode(), -2147467259);
  EXPECT_EQ(error.ErrMessage(), u"outer");
  EXPECT_EQ(error.ErrText(), u"outer\ninner one\ninner two");
  EXPECT_STREQ(error.what(), "outer\ninner one\ninner two");
  EXPECT_EQ(SAException(0, u"alone").ErrText(), u"alone");
}

TEST(ServerAddressTest, ConnectionStringsComeApart) {
  using sqlkit::Protocol;
  struct Case {
    const char16_t* text;
    Protocol protocol;
    const char* server;
    const char* instance;
    int port;  // 0: none
    const char* database;
  };
  // The protocol prefix and the pipe path match in either case. MSSQL$inst in a pipe path names
  // the instance, while plain sql\query leaves it empty. The first @ starts the database, so
  // "srv@db@x" gives "db@x".
  const Case cases[] = {
      {u"np:\\\\srv\\pipe\\MSSQL$inst\\sql\\query@db", Protocol::NamedPipes, "srv", "inst", 0, "db"},
      {u"NP:\\\\srv\\PIPE\\sql\\QUERY@db", Protocol::NamedPipes, "srv", "", 0, "db"},
      {u"tcp:srv\\inst@db", Protocol::Tcp, "srv", "inst", 0, "db"},
      {u"tcp:srv@db", Protocol::Tcp, "srv", "", 0, "db"},
      {u"lpc:srv\\inst@db", Protocol::SharedMemory, "srv", "inst", 0, "db"},
      {u"lpc:srv@db", Protocol::SharedMemory, "srv", "", 0, "db"},
      {u"srv\\inst@db", Protocol::Unspecified, "srv", "inst", 0, "db"},
      {u"srv@db", Protocol::Unspecified, "srv", "", 0, "db"},
      {u"srv\\inst,1444@db", Protocol::Unspecified, "srv", "inst", 1444, "db"},
      {u"tcp:srv,1433", Protocol::Tcp, "srv", "", 1433, ""},
      {u"srv@db@x", Protocol::Unspecified, "srv", "", 0, "db@x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(toUtf8(c.text));
    const auto address = sqlkit::parseServerAddress(c.text);
    EXPECT_EQ(address.protocol, c.protocol);
    EXPECT_EQ(address.server, c.server);
    EXPECT_EQ(address.instance, c.instance);
    EXPECT_EQ(address.port.value_or(0), c.port);
    EXPECT_EQ(address.database, c.database);
    EXPECT_FALSE(address.unknownPipe);
  }
  // A pipe path of another form is reported by a flag, not by an exception.
  EXPECT_TRUE(sqlkit::parseServerAddress(u"np:\\\\srv\\pipe\\other@db").unknownPipe);
  // Refused are a missing server, np: without a pipe path, and a port that is not a number.
  for (const char16_t* bad : {u"@db", u"np:srv@db", u"tcp:srv,abc@db", u"tcp:,1433@db"})
    EXPECT_THROW(sqlkit::parseServerAddress(bad), SAException) << toUtf8(bad);
}

}  // namespace
}  // namespace kr::test
