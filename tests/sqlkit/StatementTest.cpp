/*
 * Sends T-SQL texts through SACommand to connections opened by the base fixture, and checks the
 * rows, fields and error codes that come back. SetUp creates three tables on one KRV connection,
 * and the tests fill them with run and addService. A statement is built by command, its parameters
 * are bound by name, and Execute has to come before FetchNext or a field is read; column1 and
 * query then turn the rows into text for comparison. Statements expected to fail go through
 * failureOf, which hands the thrown SAException back as a value. Expected ServiceID values rest on
 * the order of insertion, because the identity column counts from 1.
 */
#include <gtest/gtest.h>

#include "SqlKitFixture.h"
#include "crt/Utf.h"

namespace kr::test {
namespace {

class StatementTest : public SqlKitTest {
 protected:
  // The CREATE TABLE texts below have no check for an existing table, so each test needs a KRV
  // database that does not hold them yet. The base SetUp runs before the first connect.
  void SetUp() override {
    SqlKitTest::SetUp();
    connection_ = connect(u"PC01\\KRV@KRV");
    // ConditionBits has a default and [Version] allows NULL, so an insert may leave both out.
    // NetBIOSName, [Type] and Active have neither, so an insert has to name them.
    run(*connection_,
        u"CREATE TABLE Services (ServiceID int IDENTITY(1,1) NOT NULL PRIMARY KEY, NetBIOSName nvarchar(64) NOT NULL,"
        u" [Type] int NOT NULL, Active bit NOT NULL, [Version] nvarchar(32) NULL, ConditionBits int NOT NULL DEFAULT 0)"
        u" ON [PRIMARY]");
    run(*connection_,
        u"CREATE TABLE _DB_STATS ([Version] int NOT NULL, Signature nvarchar(64), SignatureHash nvarchar(8))");
    // ServiceID is a plain nullable column here, without a reference to Services. That is why the
    // upsert test can store servers 5 and 6 with no such services present.
    run(*connection_,
        u"CREATE TABLE AdminNotifications (ID int IDENTITY(1,1) PRIMARY KEY CLUSTERED, [Type] int NOT NULL, PrinterID "
        u"int"
        u" NULL, ServiceID int NULL, [Error] int, ErrorInfo nvarchar(256), LastUpdateUTC datetime)");
  }

  // The error a statement raises; an empty one, with the test failed, when it runs.
  SAException failureOf(const SAString& statement) {
    // The exception is returned by value, because the caught object ends with its handler.
    try {
      run(*connection_, statement);
    } catch (const SAException& e) {
      return e;
    }
    // FAIL() returns from the function without a value and so cannot stand here. ADD_FAILURE
    // records the failure and goes on, and the caller gets an exception with code 0 and no text.
    ADD_FAILURE() << "no exception";
    return SAException(0, u"");
  }

  // Gives a command that is ready for binding but not yet executed. It gets only a raw pointer to
  // the connection, so connection_ has to outlive it.
  std::unique_ptr<SACommand> command(const SAString& text) {
    auto result = std::make_unique<SACommand>();
    result->setConnection(connection_.get());
    result->setCommandText(text);
    return result;
  }

  // Parameters are bound as TYPE and Active although the text says :type and :active, so this
  // helper itself relies on names matching without regard to case.
  void addService(const SAString& name, int type, bool active, const SAString& version, int bits = 0) {
    auto insert = command(
        u"INSERT INTO Services (NetBIOSName, [Type], Active, [Version], ConditionBits) VALUES (:name, :type, :active,"
        u" :version, :bits)");
    insert->Param(u"name").setAsString() = name;
    insert->Param(u"TYPE").setAsLong() = type;
    insert->Param(u"Active").setAsBool() = active;
    // An empty version is stored as NULL, so this helper cannot store an empty text.
    if (version.empty())
      insert->Param(u"version").setAsNull();
    else
      insert->Param(u"version").setAsString() = version;
    insert->Param(u"bits").setAsLong() = bits;
    insert->Execute();
  }

  // The first column of every row, as text ("NULL" for NULL).
  std::vector<std::string> column1(SACommand& select) {
    // Reads from the current position to the end, so rows fetched earlier are missing from the
    // result and the command has no rows left afterwards. Field numbers start at 1.
    std::vector<std::string> values;
    while (select.FetchNext()) values.push_back(select.Field(1).isNull() ? "NULL" : toUtf8(select.Field(1).asString()));
    return values;
  }

  // For texts without parameters, since nothing is bound before Execute. The values are copied
  // into strings, so the command may end on return.
  std::vector<std::string> query(const SAString& text) {
    auto select = command(text);
    select->Execute();
    return column1(*select);
  }

  // Commands made by the tests are locals of the test body and end before the fixture, and so
  // before this connection that they point to.
  std::unique_ptr<SAConnection> connection_;
};

// Row 2 is the one that fits: "srv2" equals SRV2 without regard to case, and Active drops row 3.
// SERVER and dra_active are bound in a different case from the text, and "serviceid" finds the
// column ServiceID. Field(2) is [Type], which is 1 for that row.
TEST_F(StatementTest, TopSelectsOneRowAndNamedParametersMatchWithoutRegardToCase) {
  addService(u"SRV1", 3, true, u"10.1");
  addService(u"SRV2", 1, true, {});
  addService(u"SRV2", 1, false, {});
  auto select =
      command(u"Select Top 1 ServiceID,[Type] FROM [Services] Where NetBIOSName = :server AND Active=:DRA_ACTIVE ");
  select->Param(u"SERVER").setAsString() = u"srv2";
  select->Param(u"dra_active").setAsBool() = true;
  select->Execute();
  ASSERT_TRUE(select->isResultSet());
  ASSERT_TRUE(select->FetchNext());
  EXPECT_EQ(select->Field(u"serviceid").asLong(), 2);
  EXPECT_EQ(select->Field(2).asLong(), 1);
  EXPECT_FALSE(select->FetchNext());
}

// The outer select has no FROM and so gives exactly one row. With 7 and 9 stored, the descending
// order makes TOP 1 pick 9; without it the 7 inserted first could come instead.
TEST_F(StatementTest, SubSelectsWithTopAndOrderGiveOneValueEach) {
  addService(u"SRV1", 3, true, u"10.1");
  run(*connection_, u"INSERT INTO _DB_STATS ([Version]) VALUES (7)");
  run(*connection_, u"INSERT INTO _DB_STATS ([Version]) VALUES (9)");
  auto select = command(
      u"Select (Select Top 1 [Version] from Services WHERE [Type] = :primary) AS PrimaryServerVersion, "
      u"(Select Top 1 [Version] from _DB_STATS Order By [Version] DESC) AS DatabaseVersion ");
  select->Param(u"primary").setAsLong() = 3;
  select->Execute();
  ASSERT_TRUE(select->FetchNext());
  EXPECT_EQ(select->Field(u"PrimaryServerVersion").asString(), u"10.1");
  EXPECT_EQ(select->Field(u"DatabaseVersion").asLong(), 9);
}

// Active leaves SRV1 and SRV2, and "srv1" then excludes SRV1, so the count is 1. A comparison that
// minds case would exclude nothing and count 2.
TEST_F(StatementTest, CountWithAnExcludedNameComparesTextWithoutRegardToCase) {
  addService(u"SRV1", 3, true, {});
  addService(u"SRV2", 1, true, {});
  addService(u"SRV3", 1, false, {});
  auto select = command(u"Select Count(ServiceID) From Services Where Active=:active  AND NetBIOSName <> :server");
  select->Param(u"active").setAsBool() = true;
  select->Param(u"server").setAsString() = u"srv1";
  select->Execute();
  EXPECT_EQ(column1(*select), std::vector<std::string>{"1"});
}

TEST_F(StatementTest, ConditionBitsBatchSetsAndClearsBitsOfOneServiceOrOfNone) {
  addService(u"SRV1", 3, true, {}, 0x1);
  addService(u"SRV2", 1, true, {}, 0x9);
  // The text names :serviceid four times but it is bound once; one value serves all its places.
  // The IF picks the branch: remove = 1 clears the bits with & ~, otherwise they are set with |.
  const SAString batch =
      u"Declare @BITFLAGS int set @BITFLAGS=:bits if :remove = 1 Update [Services] Set ConditionBits = (ConditionBits "
      u"& "
      u"~@BITFLAGS) WHERE :serviceid is NULL OR ServiceID=:serviceid else Update [Services] Set ConditionBits =  "
      u"(ConditionBits | @BITFLAGS) WHERE :serviceid is NULL OR ServiceID= :serviceid ";
  struct Case {
    int serviceId;
    int bits;
    bool remove;
    std::vector<std::string> expected;  // ConditionBits of SRV1, SRV2 afterwards
  };
  // The cases build on each other, so their order matters. Setting 0x10 on SRV1 gives 1 | 16 = 17;
  // clearing 0x8 on SRV2 gives 9 & ~8 = 1. The last case changes nothing, because 0 is not NULL
  // and equals no ServiceID.
  const Case cases[] = {
      {1, 0x10, false, {"17", "9"}},
      {2, 0x8, true, {"17", "1"}},
      {0, 0x10, true, {"17", "1"}},  // ServiceID 0 names no row
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.serviceId);
    auto update = command(batch);
    update->Param(u"serviceid").setAsLong() = c.serviceId;
    update->Param(u"bits").setAsLong() = c.bits;
    update->Param(u"remove").setAsBool() = c.remove;
    update->Execute();
    EXPECT_FALSE(update->isResultSet());
    EXPECT_EQ(query(u"SELECT ConditionBits FROM Services ORDER BY ServiceID"), c.expected);
  }
}

TEST_F(StatementTest, IfExistsUpdatesTheMatchingNotificationElseInsertsOne) {
  // The condition of IF EXISTS is repeated word for word in the UPDATE, so the rows that were
  // found are the rows that are changed. A NULL parameter makes its part of the condition true and
  // so stops filtering by that column.
  const SAString upsert =
      u"IF EXISTS (Select NULL From AdminNotifications Where [Type]=:type AND (:printerid is null OR "
      u"[PrinterID]=:printerid) AND (:serverid is null OR [ServiceID] = :serverid)) UPDATE [AdminNotifications] SET "
      u"[Error] = :error, [ErrorInfo]=:errorinfo, LastUpdateUTC=:lastUpdate Where [Type]=:type AND (:printerid is "
      u"null OR [PrinterID]=:printerid) AND (:serverid is null OR [ServiceID] = :serverid) ELSE INSERT INTO "
      u"[AdminNotifications] ([Type],[PrinterID],[ServiceID],[Error],[ErrorInfo],[LastUpdateUTC]) VALUES "
      u"(:type,:printerid,:serverid,:error,:errorinfo,:lastUpdate)";
  struct Case {
    int type;
    int serverId;  // 0 binds NULL
    int error;
    std::vector<std::string> errors;  // [Error] of every row afterwards
  };
  // Each case starts from the rows left by the one before. The fourth finds no row of type 16 and
  // inserts one. The fifth, of type 8 with a NULL server, updates rows 1 and 2 to 5 and leaves the
  // 4 of type 16 alone.
  const Case cases[] = {
      {8, 5, 1, {"1"}},
      {8, 5, 2, {"2"}},       // same type and server: updated
      {8, 6, 3, {"2", "3"}},  // another server: inserted
      {16, 0, 4, {"2", "3", "4"}},
      {8, 0, 5, {"5", "5", "4"}},  // NULL server matches every server of the type
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    auto statement = command(upsert);
    statement->Param(u"type").setAsLong() = c.type;
    // Bound as NULL in each case, so the printer never narrows the match and the server alone
    // decides between rows of one type.
    statement->Param(u"printerid").setAsNull();
    if (c.serverId)
      statement->Param(u"serverid").setAsLong() = c.serverId;
    else
      statement->Param(u"serverid").setAsNull();
    statement->Param(u"error").setAsLong() = c.error;
    statement->Param(u"errorinfo").setAsString() = u"info";
    statement->Param(u"lastUpdate").setAsDateTime() = SADateTime(2026, 1, 15, 12, 0, 0);
    statement->Execute();
    EXPECT_EQ(query(u"SELECT [Error] FROM AdminNotifications ORDER BY ID"), c.errors);
  }
  // A bound date comes back as text without milliseconds, whereas GETUTCDATE() below gives
  // "12:00:00.000".
  EXPECT_EQ(query(u"SELECT LastUpdateUTC FROM AdminNotifications WHERE ID = 1"),
            std::vector<std::string>{"2026-01-15 12:00:00"});
}

TEST_F(StatementTest, MasterCatalogueGivesTheCreationDateOfADatabase) {
  auto master = connect(u"PC01\\KRV@master");
  // Declared after master, so it is destroyed first and does not outlive the connection it points
  // to.
  SACommand select;
  select.setConnection(master.get());
  select.setCommandText(u"SELECT crdate FROM master..sysdatabases WHERE name=:KR_DATABASE_CATALOG ");
  select.Param(u"KR_DATABASE_CATALOG").setAsString() = u"krv";
  select.Execute();
  ASSERT_TRUE(select.FetchNext());
  // The date is a literal that matches the one GETUTCDATE() gives in a later test, so the clock
  // has to stand still while these tests run.
  const SADateTime created = select.Field(u"crdate").asDateTime();
  EXPECT_EQ(created.GetYear(), 2026);
  EXPECT_EQ(created.GetMonth(), 1);
  EXPECT_EQ(created.GetDay(), 15);
  EXPECT_EQ(created.GetHour(), 12);
  EXPECT_FALSE(select.FetchNext());

  // The same catalogue from the product database.
  EXPECT_EQ(query(u"SELECT name FROM master.dbo.sysdatabases WHERE name = 'KRV'"), std::vector<std::string>{"KRV"});
}

// The last binding counts: setAsNull replaces the text bound just before. A NULL field reads as an
// empty text, 0 and a zero date, so isNull is the way to tell NULL from a stored empty or zero
// value.
TEST_F(StatementTest, NullParametersAndNullFields) {
  addService(u"SRV1", 3, true, {});
  auto select = command(u"SELECT [Version], :nothing AS Nothing, ServiceID FROM Services");
  select->Param(u"nothing").setAsString() = u"x";
  select->Param(u"nothing").setAsNull();
  select->Execute();
  ASSERT_TRUE(select->FetchNext());
  EXPECT_TRUE(select->Field(u"Version").isNull());
  EXPECT_EQ(select->Field(u"Version").asString(), u"");
  EXPECT_EQ(select->Field(u"Version").asLong(), 0);
  EXPECT_EQ(static_cast<double>(select->Field(u"Version").asDateTime()), 0.0);
  EXPECT_TRUE(select->Field(u"Nothing").isNull());
  EXPECT_FALSE(select->Field(u"ServiceID").isNull());
}

// isResultSet is false until Execute, and then depends on the kind of statement and not on the
// number of rows. On an update FetchNext just returns false, and RowsAffected gives the two rows
// changed.
TEST_F(StatementTest, ASelectWithoutRowsHasAResultSetAndAnUpdateHasNone) {
  auto select = command(u"SELECT ServiceID FROM Services WHERE ServiceID = 42");
  EXPECT_FALSE(select->isResultSet());
  select->Execute();
  EXPECT_TRUE(select->isResultSet());
  EXPECT_FALSE(select->FetchNext());

  addService(u"SRV1", 3, true, {});
  addService(u"SRV2", 3, true, {});
  auto update = command(u"UPDATE Services SET Active = 0 WHERE [Type] = 3");
  update->Execute();
  EXPECT_FALSE(update->isResultSet());
  EXPECT_FALSE(update->FetchNext());
  EXPECT_EQ(update->RowsAffected(), 2);
}

// Both commands are open at once with different values for :from. Reading second to its end must
// not move first, which stands on SRV1 and still has SRV2 and SRV3 to give. State shared between
// commands by their text would break this.
TEST_F(StatementTest, TwoStatementsOfTheSameTextStepThroughTheirRowsApart) {
  addService(u"SRV1", 1, true, {});
  addService(u"SRV2", 1, true, {});
  addService(u"SRV3", 1, true, {});
  const SAString text = u"SELECT NetBIOSName FROM Services WHERE ServiceID >= :from ORDER BY ServiceID";
  auto first = command(text);
  auto second = command(text);
  first->Param(u"from").setAsLong() = 1;
  second->Param(u"from").setAsLong() = 2;
  first->Execute();
  second->Execute();
  ASSERT_TRUE(first->FetchNext());
  EXPECT_EQ(first->Field(1).asString(), u"SRV1");
  EXPECT_EQ(column1(*second), (std::vector<std::string>{"SRV2", "SRV3"}));
  EXPECT_EQ(column1(*first), (std::vector<std::string>{"SRV2", "SRV3"}));

  // Executing again starts over, with the parameters as they are now.
  first->Param(u"from").setAsLong() = 3;
  first->Execute();
  EXPECT_EQ(column1(*first), std::vector<std::string>{"SRV3"});
  // Ending one command must leave the other command of the same text able to run.
  second.reset();
  first->Execute();
  EXPECT_EQ(column1(*first), std::vector<std::string>{"SRV3"});
}

// A wrong parameter name throws at once and leaves the command usable, as the binding and Execute
// after it show. Services is empty here, so the failed field lookup does not depend on having a
// row.
TEST_F(StatementTest, MissingFieldsAndParametersThrowTheKitsMessage) {
  auto select = command(u"SELECT ServiceID FROM Services WHERE [Type] = :type");
  EXPECT_THROW(select->Param(u"typo"), SAException);
  select->Param(u"type").setAsLong() = 1;
  select->Execute();
  try {
    select->Field(u"NetBIOSName");
    FAIL() << "no exception";
  } catch (const SAException& e) {
    EXPECT_EQ(e.ErrText(), u"Field 'NetBIOSName' does not exist in the result set.");
    // The code is -1 and not a server number, because the name is looked up in the kit's result
    // and no statement failed.
    EXPECT_EQ(e.ErrNativeCode(), -1);
  }
  // The result has one column and counting starts at 1, so 2 lies past the end and 0 before the
  // start.
  EXPECT_THROW(select->Field(2), SAException);
  EXPECT_THROW(select->Field(0), SAException);
}

TEST_F(StatementTest, ServerErrorsCarrySqlServersErrorNumbers) {
  run(*connection_,
      u"CREATE TABLE Printers (PrinterID int NOT NULL PRIMARY KEY, ServiceID int NOT NULL "
      u"REFERENCES Services(ServiceID), Name nvarchar(64) NOT NULL UNIQUE)");
  // The service has to be there before the printer, whose ServiceID refers to it.
  addService(u"SRV1", 3, true, {});
  run(*connection_, u"INSERT INTO Printers (PrinterID, ServiceID, Name) VALUES (1, 1, 'P1')");
  struct Case {
    const char16_t* statement;
    int native;
  };
  // Each failing insert breaks one rule: number 1 is taken, 'p1' equals the stored 'P1' although
  // number 2 is free, service 99 does not exist, and Name is left out. The catalogue sysdatabases
  // can be read, but inserting, updating, deleting and dropping are all answered with 229, under
  // both spellings of its name.
  const Case cases[] = {
      {u"SELECT * FROM NoSuchTable", 208},
      {u"SELECT NoSuchColumn FROM Services", 207},
      {u"INSERT INTO Printers (PrinterID, ServiceID, Name) VALUES (1, 1, 'P2')", 2627},
      {u"INSERT INTO Printers (PrinterID, ServiceID, Name) VALUES (2, 1, 'p1')", 2627},
      {u"INSERT INTO Printers (PrinterID, ServiceID, Name) VALUES (3, 99, 'P3')", 547},
      {u"INSERT INTO Printers (PrinterID, ServiceID) VALUES (4, 1)", 515},
      {u"SELEKT 1", 102},
      {u"DELETE FROM master..sysdatabases", 229},
      {u"INSERT INTO master..sysdatabases (name, crdate, filename) VALUES ('../x', '', '')", 229},
      {u"UPDATE master.dbo.sysdatabases SET name = 'x'", 229},
      {u"DROP TABLE master..sysdatabases", 229},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(toUtf8(c.statement));
    const SAException e = failureOf(c.statement);
    EXPECT_EQ(e.ErrNativeCode(), c.native) << e.what();
  }
}

// The list mixes T-SQL that the kit does not translate with SQLite forms such as LIMIT, GLOB,
// rowid and INSERT OR REPLACE, which must not slip through to be run. The message is checked,
// because the code alone would not set a refusal apart from a syntax error.
TEST_F(StatementTest, ConstructsOutsideTheTranslationFailAndSaySo) {
  const char16_t* statements[] = {
      u"SELECT TOP 10 PERCENT ServiceID FROM Services",
      u"SELECT TOP 1 ServiceID FROM Services UNION SELECT ServiceID FROM Services",
      u"UPDATE TOP (1) Services SET Active = 0",
      u"SELECT ServiceID FROM Services WITH (NOLOCK)",
      u"SELECT * FROM OtherDb..Services",
      u"EXEC sp_who",
      u"BEGIN TRANSACTION",
      u"SELECT @@IDENTITY",
      u"SELECT {fn NOW()}",
      u"CREATE TABLE T (X sql_variant)",
      u"CREATE TABLE T (X int IDENTITY(1,1))",
      u"SELECT CAST(1.5 AS decimal(5, 2))",
      u"SELECT ServiceID FROM Services LIMIT 1",
      u"SELECT ServiceID FROM Services WHERE NetBIOSName GLOB 'S*'",
      u"SELECT rowid FROM Services",
      u"INSERT OR REPLACE INTO Services (NetBIOSName, [Type], Active) VALUES ('X', 1, 1)",
      u"SELECT 0x100",
      u"SELECT SUBSTRING('abc', 1, 2)",
      u"CREATE TABLE T (X char(4))",
      u"SELECT NetBIOSName = 'x' FROM Services",
      u"INSERT INTO Services (NetBIOSName, [Type], Active) VALUES ('X', 2.5, 1)",
  };
  for (const char16_t* statement : statements) {
    SCOPED_TRACE(toUtf8(statement));
    const SAException e = failureOf(statement);
    EXPECT_NE(e.ErrText().find(u"does not run"), std::u16string::npos) << e.what();
  }
}

TEST_F(StatementTest, UndeclaredVariablesAndUnbalancedTextsAreErrors) {
  struct Case {
    const char16_t* statement;
    int native;
  };
  // Variable names ignore case, so @x and @X are one variable declared twice. The 102 cases each
  // end too early: inside a text, inside a parenthesis, or before the statement that IF needs.
  const Case cases[] = {
      {u"SET @x = 1", 137},
      {u"SELECT 'open", 102},
      {u"SELECT (1", 102},
      {u"IF 1 = 1", 102},
      {u"DECLARE @x int DECLARE @X int", 134},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(toUtf8(c.statement));
    const SAException e = failureOf(c.statement);
    EXPECT_EQ(e.ErrNativeCode(), c.native) << e.what();
  }
}

TEST_F(StatementTest, TextsAndParametersThatLookLikeSqlStayData) {
  // Pasted into the statement, this value would close the text and the value list and start a
  // second statement. Bound as a parameter, it has to be stored and found again unchanged.
  const SAString hostile = u"x'); DROP TABLE Services; --";
  addService(hostile, 1, true, u"[1]");
  // The name after -- stands in a comment and is no parameter, hence a ParamCount of 1. The line
  // break ends that comment.
  auto select = command(u"SELECT NetBIOSName, [Version] FROM Services WHERE NetBIOSName = :name -- :ignored\n");
  EXPECT_EQ(select->ParamCount(), 1);
  select->Param(u"name").setAsString() = hostile;
  select->Execute();
  ASSERT_TRUE(select->FetchNext());
  EXPECT_EQ(select->Field(1).asString(), hostile);
  // A colon inside quotes starts no parameter, and the doubled quote stands for one.
  EXPECT_EQ(query(u"SELECT 'it''s' + ' :notaparam' AS x"), std::vector<std::string>{"it's :notaparam"});
}

// The operand types decide what + does: two texts are joined, while 4 + 1 gives 5. With a sign on
// each side, -4 * +2 is -8. The cast turns 4 into text, so the last + joins.
TEST_F(StatementTest, PlusJoinsTextsAndAddsNumbersAsTheServerDoes) {
  addService(u"SRV1", 3, true, u"10.1", 4);
  EXPECT_EQ(query(u"SELECT NetBIOSName + '/' + [Version] FROM Services"), std::vector<std::string>{"SRV1/10.1"});
  EXPECT_EQ(query(u"SELECT ConditionBits + 1 FROM Services"), std::vector<std::string>{"5"});
  EXPECT_EQ(query(u"SELECT -ConditionBits * +2 FROM Services"), std::vector<std::string>{"-8"});
  EXPECT_EQ(query(u"SELECT CAST(ConditionBits AS nvarchar(10)) + 'x' AS v FROM Services"),
            std::vector<std::string>{"4x"});
}

// The stored date comes from GETUTCDATE() and the other from a parameter. They have to be equal
// although their texts differ in the milliseconds.
TEST_F(StatementTest, DatesBoundAsParametersCompareWithDatesTheServerWrote) {
  run(*connection_, u"INSERT INTO AdminNotifications ([Type], LastUpdateUTC) VALUES (1, GETUTCDATE())");
  auto select = command(u"SELECT COUNT(*) FROM AdminNotifications WHERE LastUpdateUTC = :at");
  select->Param(u"at").setAsDateTime() = SADateTime(2026, 1, 15, 12, 0, 0);
  select->Execute();
  EXPECT_EQ(column1(*select), std::vector<std::string>{"1"});
}

TEST_F(StatementTest, GetDateGivesTheMachinesClock) {
  EXPECT_EQ(query(u"SELECT GETUTCDATE()"), std::vector<std::string>{"2026-01-15 12:00:00.000"});
  auto select = command(u"SELECT GETDATE() AS Now");
  select->Execute();
  ASSERT_TRUE(select->FetchNext());
  EXPECT_EQ(select->Field(u"Now").asDateTime().GetHour(), 12);
}

// DECLARE, SET, IF and SET NOCOUNT give no result set of their own, so the first SELECT that runs
// supplies the rows. One service makes @n > 0 and picks 'some'; in the second batch 'second' is
// passed over.
TEST_F(StatementTest, ResultsOfABatchComeFromItsFirstSelect) {
  addService(u"SRV1", 3, true, {});
  EXPECT_EQ(query(u"DECLARE @n int SET @n = (SELECT COUNT(*) FROM Services) IF @n > 0 BEGIN SELECT 'some' "
                  u"END ELSE SELECT 'none'"),
            std::vector<std::string>{"some"});
  EXPECT_EQ(query(u"SET NOCOUNT ON; DECLARE @t nvarchar(10) = N'Abc'; SELECT @t; SELECT 'second'"),
            std::vector<std::string>{"Abc"});
}

}  // namespace
}  // namespace kr::test
