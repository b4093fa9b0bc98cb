/*
 * Checks how failures reach a database object: what OnError is told, what the last error text and
 * code hold, and when an error marks the connection as broken. Faults armed in the kit make
 * statements or the client fail with a chosen code, and protocol refusals make a connect fail on
 * its first attempt. The broken mark matters beyond the object, because it decides whether the
 * connection returns to the pool.
 */
#include <gtest/gtest.h>

#include "DatabaseFixture.h"
#include "machine/Faults.h"
#include "sqlkit/Instances.h"

namespace kr::test {
namespace {

constexpr const char* kStatementFault = "sql.execute";
constexpr const char* kClientFault = "sql.client";

class ErrorHandlingTest : public DatabaseTest {
 protected:
  // Runs a statement that the kit fails with the given native code.
  static void FailStatement(RecordingDB& db, std::int64_t code) {
    ASSERT_TRUE(db.SetQuery(u"SELECT 1"));
    // Armed for a single failure, after SetQuery has succeeded, so that it hits the Execute below
    // and nothing later.
    machine::armFault(kStatementFault, code, 1);
    EXPECT_FALSE(db.Execute());
  }
};

struct BrokenCase {
  std::int32_t code;
  bool broken;
  friend void PrintTo(const BrokenCase& c, std::ostream* os) { *os << "native code " << c.code; }
};

class BrokenDecisionTest : public ErrorHandlingTest, public ::testing::WithParamInterface<BrokenCase> {};

// The reported flag and the pool must agree: a code that counts as broken costs the connection its
// place in the pool once the object is gone.
TEST_P(BrokenDecisionTest, AfterTheFirstConnectTheCodeDecides) {
  CompleteFirstConnect();
  {
    auto db = Trusted();
    FailStatement(db, GetParam().code);
    ASSERT_EQ(db.errors.size(), 1u);
    EXPECT_EQ(db.errors[0].broken, GetParam().broken);
    EXPECT_EQ(db.errors[0].nativeError, GetParam().code);
    EXPECT_EQ(db.GetLastNativeError(), GetParam().code);
  }
  EXPECT_EQ(ServedFromPool(Trusted()), !GetParam().broken);
}

// The codes 547, 208, 1 and -1 leave the connection usable; the others, 0 among them, mark it as
// broken.
INSTANTIATE_TEST_SUITE_P(NativeCodes, BrokenDecisionTest,
                         ::testing::Values(BrokenCase{0, true}, BrokenCase{2, true}, BrokenCase{64, true},
                                           BrokenCase{233, true}, BrokenCase{258, true}, BrokenCase{10054, true},
                                           BrokenCase{10061, true}, BrokenCase{18456, true},
                                           BrokenCase{-2147467259, true}, BrokenCase{547, false},
                                           BrokenCase{208, false}, BrokenCase{1, false}, BrokenCase{-1, false}));

TEST_F(ErrorHandlingTest, ALaterErrorClearsTheBrokenMark) {
  CompleteFirstConnect();
  {
    auto db = Trusted();
    FailStatement(db, 10054);
    // Each error sets the mark anew. 10054 marks the connection, 547 then takes the mark away, and
    // the connection is pooled.
    FailStatement(db, 547);
    EXPECT_FALSE(db.errors.back().broken);
  }
  EXPECT_TRUE(ServedFromPool(Trusted()));
}

// Runs a statement that fails with 10054 while the process makes its first connect.
class FailingFirstConnectDB : public RecordingDB {
 public:
  using RecordingDB::RecordingDB;

 protected:
  void OnFirstConnect() override {
    RecordingDB::OnFirstConnect();
    // The connection is already usable inside this hook, while the process still counts as being
    // in its first connect.
    SetQuery(u"SELECT 1");
    machine::armFault(kStatementFault, 10054, 1);
    Execute();
  }
};

TEST_F(ErrorHandlingTest, NothingIsBrokenBeforeTheFirstConnect) {
  // The refusal makes the connect report errors before it succeeds by another way, so connect
  // errors and a statement error are both seen in this phase.
  sqlkit::setProtocolRefusal("KRV", sqlkit::Protocol::NamedPipes, 10061);
  FailingFirstConnectDB db(kServer, kInstance, kDatabase, ConnectionProtocolNamedPipes);
  ASSERT_TRUE(db.Connect());
  ASSERT_EQ(db.errors.size(), 3u);
  EXPECT_EQ(db.errors[0].nativeError, 10061);
  EXPECT_EQ(db.errors[2].nativeError, 10054);
  for (const auto& error : db.errors) EXPECT_FALSE(error.broken);

  // The same refusal after the first connect is reported as broken, so the phase makes the
  // difference and not the code.
  auto later = Trusted(ConnectionProtocolNamedPipes);
  ASSERT_TRUE(later.Connect());
  ASSERT_FALSE(later.errors.empty());
  EXPECT_TRUE(later.errors[0].broken);
}

TEST_F(ErrorHandlingTest, AnErrorWithoutAStatementNamesAnEmptyCommand) {
  sqlkit::setProtocolRefusal("KRV", sqlkit::Protocol::NamedPipes, 10061);
  auto db = Trusted(ConnectionProtocolNamedPipes);
  ASSERT_TRUE(db.Connect());
  ASSERT_FALSE(db.errors.empty());
  EXPECT_EQ(db.errors[0].command, u"");
  const std::u16string& text = db.GetLastErrorText();
  // The text has the form message, code in brackets, then the command in quotes, which stay empty
  // when there is no statement.
  EXPECT_EQ(text, db.errors.back().text + u" (10061) ON COMMAND ''");
}

TEST_F(ErrorHandlingTest, AClientThatCannotBeSetUpIsReportedNotThrown) {
  // Armed without a count, so the client goes on failing through all the calls below.
  machine::armFault(kClientFault, 126);
  auto db = Trusted();
  EXPECT_FALSE(db.Connect());
  EXPECT_EQ(db.errors.size(), 4u);
  EXPECT_EQ(db.GetLastNativeError(), 126);

  // Making a statement and binding to it succeed even though the client does not work; the failure
  // shows only when the statement is run, and reads then give their empty values.
  EXPECT_TRUE(db.SetQuery(u"SELECT :id"));
  EXPECT_TRUE(db.BindLong(u"id", 1, false));
  EXPECT_FALSE(db.Execute());
  EXPECT_FALSE(db.FetchNext());
  EXPECT_EQ(db.GetFieldLong(u"id"), 0);
}

TEST_F(ErrorHandlingTest, AStatementMadeWhileTheClientFailedRunsOnceItWorks) {
  // Armed once: SetQuery uses the fault up and reports it but still keeps the statement, so
  // Execute can run it.
  machine::armFault(kClientFault, 126, 1);
  auto db = Trusted();
  ASSERT_TRUE(db.SetQuery(u"SELECT 5 AS five"));
  EXPECT_EQ(db.errors.size(), 1u);
  ASSERT_TRUE(db.Execute());
  ASSERT_TRUE(db.FetchNext());
  EXPECT_EQ(db.GetFieldLong(u"five"), 5);
}

}  // namespace
}  // namespace kr::test
