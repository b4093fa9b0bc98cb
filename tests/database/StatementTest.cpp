/*
 * Follows a statement through its life: SetQuery, Execute, FetchNext, the reads, and what happens
 * when a new step begins while a result set is still open. That last point depends on the login
 * kind. A Windows-login object closes the open statement and goes on with a fresh one, while an
 * SQL-login object refuses the call, reports it and keeps the open statement. OpenStatementTest
 * therefore runs each of its tests once for each kind.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "DatabaseFixture.h"
#include "sqlkit/Instances.h"

namespace kr::test {
namespace {

constexpr const char16_t* kSelectPrinters = u"SELECT PrinterID, Name FROM Printers ORDER BY PrinterID";
// Compared character by character, including the double space after "query".
constexpr const char16_t* kRefusedPrefix =
    u"New query could not be executed while existing query  is still open - Call CloseQuery() or Enabled AutoClose "
    u"- Open Query: ";

class StatementTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    // Needed by the cases that connect with an SQL login.
    sqlkit::addLogin("KRV", "kruser", sqlkit::LoginKind::SqlServer, "Secret1");
    Seed(
        "CREATE TABLE Printers(PrinterID INTEGER, Name NVARCHAR(50));"
        "INSERT INTO Printers VALUES(1, 'Front desk'), (2, 'Back office');");
  }
};

TEST_F(StatementTest, RowsAreReadByNameAndByColumn) {
  auto db = Trusted();
  ASSERT_TRUE(db.SetQuery(kSelectPrinters));
  ASSERT_TRUE(db.Execute());
  ASSERT_TRUE(db.FetchNext());
  // Names are matched without regard to case, here and in the next line.
  EXPECT_EQ(db.GetFieldLong(u"printerid"), 1);
  EXPECT_EQ(db.GetFieldString(u"NAME"), u"Front desk");
  ASSERT_TRUE(db.FetchNext());
  std::int32_t id = 0;
  std::u16string name;
  EXPECT_TRUE(db.GetColumnLong(1, id));
  EXPECT_TRUE(db.GetColumnString(2, name));
  EXPECT_EQ(id, 2);
  EXPECT_EQ(name, u"Back office");
  // Running past the last row ends the loop with false and is not an error.
  EXPECT_FALSE(db.FetchNext());
  db.CloseQuery();
  EXPECT_TRUE(db.errors.empty());
}

// Covers three states without rows: no statement at all, a statement not yet run, and one that
// gives no result set. In each of them FetchNext is simply false.
TEST_F(StatementTest, FetchNextWithoutAResultSetIsFalse) {
  auto db = Trusted();
  EXPECT_FALSE(db.FetchNext());
  ASSERT_TRUE(db.SetQuery(kSelectPrinters));
  EXPECT_FALSE(db.FetchNext());
  ASSERT_TRUE(db.SetQuery(u"UPDATE Printers SET Name = 'x' WHERE PrinterID = 0"));
  ASSERT_TRUE(db.Execute());
  EXPECT_FALSE(db.FetchNext());
  EXPECT_TRUE(db.errors.empty());
}

TEST_F(StatementTest, NoTextMeansNoStatementAndNoReport) {
  auto db = Trusted();
  EXPECT_FALSE(db.SetQuery(u""));
  EXPECT_FALSE(db.SetQuery(nullptr));
  // No statement was made, so there is nothing to run, and the failure shows only in the return
  // value.
  EXPECT_FALSE(db.Execute());
  EXPECT_TRUE(db.errors.empty());
}

TEST_F(StatementTest, AFailingStatementIsRecordedWithItsText) {
  auto db = Trusted();
  ASSERT_TRUE(db.SetQuery(u"SELECT Missing FROM Printers"));
  EXPECT_FALSE(db.Execute());
  ASSERT_EQ(db.errors.size(), 1u);
  EXPECT_EQ(db.errors[0].command, u"SELECT Missing FROM Printers");
  // The server's message is followed by its code, 207, and the text of the statement.
  EXPECT_EQ(db.GetLastErrorText(),
            db.errors[0].text + u" (" + std::u16string(u"207") + u") ON COMMAND 'SELECT Missing FROM Printers'");
}

struct OpenStatementCase {
  const char* name;
  bool sqlLogin;
  // What a second SetQuery and a second Execute give while the first result set is open.
  bool secondQueryAccepted;
  friend void PrintTo(const OpenStatementCase& c, std::ostream* os) { *os << c.name; }
};

class OpenStatementTest : public StatementTest, public ::testing::WithParamInterface<OpenStatementCase> {
 protected:
  // The login kind is the only difference between the two objects, and it decides whether an open
  // statement is closed or defended.
  std::unique_ptr<RecordingDB> MakeDB() const {
    if (GetParam().sqlLogin) return std::make_unique<RecordingDB>(kServer, kInstance, kDatabase, u"kruser", u"Secret1");
    return std::make_unique<RecordingDB>(kServer, kInstance, kDatabase, ConnectionProtocolNamedPipes);
  }
  // The refusal comes from the object and not from the server: it names no command, has native
  // code 0 and does not mark the connection as broken. The last error text is therefore the bare
  // message, without a code or command added, and it ends with the open query and a space.
  static void ExpectRefused(RecordingDB& db) {
    ASSERT_EQ(db.errors.size(), 1u);
    const std::u16string expected = kRefusedPrefix + std::u16string(kSelectPrinters) + u" ";
    EXPECT_EQ(db.GetLastErrorText(), expected);
    EXPECT_EQ(db.errors[0].text, expected);
    EXPECT_EQ(db.errors[0].command, std::nullopt);
    EXPECT_EQ(db.errors[0].nativeError, 0);
    EXPECT_FALSE(db.errors[0].broken);
  }
};

// The first result set still has a row to give when the second query arrives.
TEST_P(OpenStatementTest, SecondQueryWhileAResultSetIsOpen) {
  auto db = MakeDB();
  ASSERT_TRUE(db->SetQuery(kSelectPrinters));
  ASSERT_TRUE(db->Execute());
  ASSERT_TRUE(db->FetchNext());
  const bool accepted = db->SetQuery(u"SELECT Name FROM Printers WHERE PrinterID = 2");
  EXPECT_EQ(accepted, GetParam().secondQueryAccepted);
  if (!accepted) {
    ExpectRefused(*db);
    EXPECT_EQ(db->GetFieldLong(u"PrinterID"), 1);  // the open statement stays open
    return;
  }
  EXPECT_TRUE(db->errors.empty());
  // The replacement query has to run on its own rows: PrinterID 2 gives "Back office", not the
  // next row of the first result set.
  ASSERT_TRUE(db->Execute());
  ASSERT_TRUE(db->FetchNext());
  EXPECT_EQ(db->GetFieldString(u"Name"), u"Back office");
}

TEST_P(OpenStatementTest, SecondExecuteWhileAResultSetIsOpenFails) {
  auto db = MakeDB();
  ASSERT_TRUE(db->SetQuery(kSelectPrinters));
  ASSERT_TRUE(db->Execute());
  // Execute does not rerun the open query. It is either refused or finds only the fresh, empty
  // statement, so it fails for both login kinds.
  EXPECT_FALSE(db->Execute());
  if (GetParam().secondQueryAccepted)
    EXPECT_TRUE(db->errors.empty());  // the statement was closed; the fresh one has no text
  else
    ExpectRefused(*db);
}

// A bind also counts as beginning new work, so it meets the same check as SetQuery and Execute.
TEST_P(OpenStatementTest, BindsWhileAResultSetIsOpen) {
  auto db = MakeDB();
  ASSERT_TRUE(db->SetQuery(kSelectPrinters));
  ASSERT_TRUE(db->Execute());
  // On an AutoClose object the statement is closed and the fresh one names no parameter.
  EXPECT_FALSE(db->BindLong(u"id", 1, false));
  if (!GetParam().secondQueryAccepted) ExpectRefused(*db);
}

INSTANTIATE_TEST_SUITE_P(AutoClose, OpenStatementTest,
                         ::testing::Values(OpenStatementCase{"WindowsLoginClosesTheOpenStatement", false, true},
                                           OpenStatementCase{"SqlLoginRefuses", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kr::test
