/*
 * Checks how values pass between the caller and a statement. The first half binds values to a
 * query that is not run and reads the command's parameters back, covering the choice between a
 * value and NULL, local time and refused input. The second half seeds a table, selects one row and
 * reads its columns as other types, as NULL and under names or numbers that do not exist. A NULL
 * column gives an empty value silently, while a missing one gives an error as well.
 */
#include <gtest/gtest.h>

#include <functional>

#include "DatabaseFixture.h"
#include "crt/Time.h"
#include "sqlkit/Instances.h"

namespace kr::test {
namespace {

class ParametersTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    // Names all the parameters that the tests bind; it only has to be parsed for them to exist.
    ASSERT_TRUE(db_.SetQuery(u"SELECT :printerid, :serverid, :name, :flag, :added"));
  }
  // Looks at the parameter in the command itself, so the checks see what was really bound.
  SAParam& Param(const char16_t* name) { return db_.GetCommand()->Param(name); }

  RecordingDB db_ = Trusted();
};

struct BindCase {
  const char* name;
  std::function<bool(RecordingDB&)> bind;
  const char16_t* parameter;
  bool null;
  // Left null for the NULL cases, where the test does not call it.
  std::function<void(const SAParam&)> check;  // for a value that is not NULL
  friend void PrintTo(const BindCase& c, std::ostream* os) { *os << c.name; }
};

class BindTest : public ParametersTest, public ::testing::WithParamInterface<BindCase> {};

// The flag passed with the bind turns only zero or an empty string into NULL: 0 with the flag is
// NULL, 0 without it is the value 0, and 5 with it stays 5.
TEST_P(BindTest, ValueOrNull) {
  ASSERT_TRUE(GetParam().bind(db_));
  const SAParam& parameter = Param(GetParam().parameter);
  EXPECT_EQ(parameter.isNull(), GetParam().null);
  if (!GetParam().null) GetParam().check(parameter);
  EXPECT_TRUE(db_.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Binds, BindTest,
    ::testing::Values(
        BindCase{"ZeroLongAsNull", [](RecordingDB& db) { return db.BindLong(u"printerid", 0, true); }, u"printerid",
                 true, nullptr},
        BindCase{"ZeroLong", [](RecordingDB& db) { return db.BindLong(u"printerid", 0, false); }, u"printerid", false,
                 [](const SAParam& p) { EXPECT_EQ(p.asLong(), 0); }},
        BindCase{"NonZeroLongWithNullIfZero", [](RecordingDB& db) { return db.BindLong(u"serverid", 5, true); },
                 u"serverid", false, [](const SAParam& p) { EXPECT_EQ(p.asLong(), 5); }},
        BindCase{"NameMatchedWithoutCase", [](RecordingDB& db) { return db.BindLong(u"ServerID", -7, false); },
                 u"serverid", false, [](const SAParam& p) { EXPECT_EQ(p.asLong(), -7); }},
        BindCase{"EmptyStringAsNull", [](RecordingDB& db) { return db.BindString(u"name", u"", true); }, u"name", true,
                 nullptr},
        BindCase{"EmptyString", [](RecordingDB& db) { return db.BindString(u"name", u"", false); }, u"name", false,
                 [](const SAParam& p) { EXPECT_EQ(p.asString(), u""); }},
        BindCase{"StringWithNullIfEmpty", [](RecordingDB& db) { return db.BindString(u"name", u"PC01", true); },
                 u"name", false, [](const SAParam& p) { EXPECT_EQ(p.asString(), u"PC01"); }},
        BindCase{"AnyNonZeroIsTrue", [](RecordingDB& db) { return db.BindBool(u"flag", 8); }, u"flag", false,
                 [](const SAParam& p) { EXPECT_TRUE(p.asBool()); }},
        BindCase{"ZeroIsFalse", [](RecordingDB& db) { return db.BindBool(u"flag", 0); }, u"flag", false,
                 [](const SAParam& p) { EXPECT_FALSE(p.asBool()); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ParametersTest, DateTimeIsBoundAsLocalCalendarTime) {
  // In this notation the sign is reversed: XST-2 is two hours ahead of UTC, so 13:14:15 UTC is
  // bound as 15:14:15.
  machine::applyTimeZone("XST-2");
  ASSERT_TRUE(db_.BindDateTime(u"added", CTime(1557148455)));  // 2019-05-06 13:14:15 UTC
  const SADateTime value = Param(u"added").asDateTime();
  EXPECT_EQ(value.GetYear(), 2019);
  EXPECT_EQ(value.GetMonth(), 5);
  EXPECT_EQ(value.GetDay(), 6);
  EXPECT_EQ(value.GetHour(), 15);
  EXPECT_EQ(value.GetMinute(), 14);
  EXPECT_EQ(value.GetSecond(), 15);
  // Neither a fraction nor a time zone goes with the value, so the server gets plain local time.
  EXPECT_EQ(value.Fraction(), 0u);
  EXPECT_EQ(value.Timezone(), u"");
}

TEST_F(ParametersTest, ATimeTheRunTimeCannotBreakDownIsRefused) {
  // One value just before the epoch and one at the start of the year 3001 in UTC, both outside
  // what the run-time's local time conversion accepts.
  for (const CTime time : {CTime(-1), CTime(32535216000)}) {
    const auto before = db_.errors.size();
    EXPECT_FALSE(db_.BindDateTime(u"added", time)) << time.GetTime();
    ASSERT_EQ(db_.errors.size(), before + 1) << time.GetTime();
    EXPECT_EQ(db_.errors.back().text, u"Date-time parameter could not be converted to local time");
  }
  // The refused binds did not touch the parameter.
  EXPECT_TRUE(Param(u"added").isNull());
}

TEST_F(ParametersTest, AnOpenStatementIsRefusedBeforeTheTimeIsLookedAt) {
  sqlkit::addLogin("KRV", "kruser", sqlkit::LoginKind::SqlServer, "Secret1");
  // An SQL login, because such an object refuses a new bind while a result set is open, where a
  // Windows login would close it.
  RecordingDB db(kServer, kInstance, kDatabase, u"kruser", u"Secret1");
  ASSERT_TRUE(db.SetQuery(u"SELECT 1 AS one"));
  ASSERT_TRUE(db.Execute());
  // The time is invalid too, so the single error about the open query proves that the statement is
  // checked first.
  EXPECT_FALSE(db.BindDateTime(u"added", CTime(-1)));
  ASSERT_EQ(db.errors.size(), 1u);
  EXPECT_EQ(db.errors[0].text.rfind(u"New query could not be executed while existing query  is still open", 0), 0u);
}

TEST_F(ParametersTest, AnUnknownParameterIsReported) {
  EXPECT_FALSE(db_.BindLong(u"nosuch", 1, false));
  // An empty name is treated like an unknown one: the bind returns false and reports one error.
  EXPECT_FALSE(db_.BindString(u"", u"x", false));
  EXPECT_EQ(db_.errors.size(), 2u);
}

class FieldsTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    // Job 1 holds NULL in each column that is read, and job 2 holds a number as text in Owner, so
    // that reading converts in both directions.
    Seed(
        "CREATE TABLE Jobs(JobID INTEGER, Pages INTEGER, Owner NVARCHAR(50), Printed DATETIME);"
        "INSERT INTO Jobs VALUES(1, NULL, NULL, NULL), (2, 12, '42', '2019-05-06 13:14:15');");
    machine::applyTimeZone("XST-2");
  }
  // Positions the object on the row of the job.
  void Select(int job) {
    // A failed ASSERT here leaves only this helper; the calling test still runs on.
    ASSERT_TRUE(db_.SetQuery(u"SELECT JobID, Pages, Owner, Printed FROM Jobs WHERE JobID = :job"));
    ASSERT_TRUE(db_.BindLong(u"job", job, false));
    ASSERT_TRUE(db_.Execute());
    ASSERT_TRUE(db_.FetchNext());
  }

  RecordingDB db_ = Trusted();
};

TEST_F(FieldsTest, NullColumnsGiveEmptyValuesWithoutAReport) {
  Select(1);
  EXPECT_EQ(db_.GetFieldLong(u"Pages"), 0);
  EXPECT_EQ(db_.GetFieldString(u"Owner"), u"");
  EXPECT_EQ(db_.GetFieldDateTime(u"Printed"), CTime(0));
  // NULL is an ordinary value, so nothing is reported, unlike for a missing column.
  EXPECT_TRUE(db_.errors.empty());
}

TEST_F(FieldsTest, ValuesAreConverted) {
  Select(2);
  EXPECT_EQ(db_.GetFieldLong(u"Pages"), 12);
  EXPECT_EQ(db_.GetFieldLong(u"Owner"), 42);
  EXPECT_EQ(db_.GetFieldString(u"Pages"), u"12");
  // Read as local time: 13:14:15 at UTC+2 is 11:14:15 UTC.
  EXPECT_EQ(db_.GetFieldDateTime(u"Printed").GetTime(), 1557148455 - 7200);
  EXPECT_TRUE(db_.errors.empty());
}

TEST_F(FieldsTest, AMissingColumnGivesTheFailureValueAndOneReport) {
  Select(2);
  struct MissingCase {
    std::function<bool()> readsFailureValue;
  };
  // Starting values that no read would give, to show that a failed GetColumn call leaves its
  // output alone.
  std::int32_t number = 99;
  std::u16string text = u"kept";
  // Columns are counted from 1 and the query has four, so 5 and 0 lie just outside on either side.
  const MissingCase cases[] = {
      {[&] { return db_.GetFieldLong(u"Nope") == 0; }},
      {[&] { return db_.GetFieldString(u"Nope").empty(); }},
      {[&] { return db_.GetFieldDateTime(u"Nope") == CTime(0); }},
      {[&] { return !db_.GetColumnLong(5, number) && number == 99; }},
      {[&] { return !db_.GetColumnString(0, text) && text == u"kept"; }},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto before = db_.errors.size();
    EXPECT_TRUE(cases[i].readsFailureValue()) << "case " << i;
    // Exactly one report for each failed read, so a caller's log does not fill with duplicates.
    EXPECT_EQ(db_.errors.size(), before + 1) << "case " << i;
  }
  // The last error text is the kit's message for the missing field, its code and the statement.
  EXPECT_EQ(db_.GetLastErrorText().rfind(db_.errors.back().text, 0), 0u);
  // The first report comes from the first case, which asked for the column by name.
  EXPECT_NE(db_.errors.front().text.find(u"Nope"), std::u16string::npos);
}

}  // namespace
}  // namespace kr::test
