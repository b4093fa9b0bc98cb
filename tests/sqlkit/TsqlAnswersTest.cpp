// Statements run on an embedded instance give SQL Server's answer, or SQL Server's error.
#include <gtest/gtest.h>

#include "SqlKitFixture.h"
#include "crt/Utf.h"
#include "sqlkit/ProductDatabase.h"

namespace kr::test {
namespace {

// Fixture for tables of statements with their expected rows or error codes. Each test starts with
// two services: ServiceID 1 is SRV1 of type 3 with bits 9472, and ServiceID 2 is MüNCHEN of type 1
// with bits 16. Many expected values below are worked out from these rows, so changing them
// changes the answers.
class TsqlAnswersTest : public SqlKitTest {
 protected:
  // The database is created before connect names it. The two inserts run in this order so that the
  // identity gives SRV1 the number 1. The mixed case of MüNCHEN, with a small ü, lets the
  // collation tests show that case does not count outside ASCII either.
  void SetUp() override {
    SqlKitTest::SetUp();
    sqlkit::createProductDatabase("KRV", "Tallyvane", 1702);
    connection_ = connect(u"PC01\\KRV@Tallyvane");
    rows(
        u"INSERT INTO Services ([Type], [Version], NetBIOSName, Active, ConditionBits) VALUES (3, '17.2', 'SRV1', 1, "
        u"9472)");
    rows(
        u"INSERT INTO Services ([Type], [Version], NetBIOSName, Active, ConditionBits) VALUES (1, '17.2', N'MüNCHEN', "
        u"1, 16)");
  }

  // The first column of every row, as text ("NULL" for NULL); none for a statement without rows.
  std::vector<std::string> rows(const SAString& text) {
    // The command lives for one call, so the values are copied into strings before it ends. The
    // rows are read to the end, which also brings out an error that arises only at a later row.
    SACommand command;
    command.setConnection(connection_.get());
    command.setCommandText(text);
    command.Execute();
    std::vector<std::string> values;
    if (!command.isResultSet()) return values;
    while (command.FetchNext())
      values.push_back(command.Field(1).isNull() ? "NULL" : toUtf8(command.Field(1).asString()));
    return values;
  }

  // The native code of the error the statement raises; 0 when it runs.
  int errorOf(const SAString& text) {
    // Goes through rows, so an error counts whether Execute or a later FetchNext raises it.
    try {
      rows(text);
    } catch (const SAException& e) {
      return e.ErrNativeCode();
    }
    return 0;
  }

  // Holds only a pointer to the text. A text built on the spot has to live until the call that
  // takes the list returns; a temporary inside the call's arguments does.
  struct Answer {
    const char16_t* statement;
    std::vector<std::string> rows;
  };
  // An exception is caught per statement. Uncaught, it would end the test and leave the rest of
  // the list unchecked.
  void expectAnswers(std::initializer_list<Answer> answers) {
    for (const auto& answer : answers) {
      SCOPED_TRACE(toUtf8(answer.statement));
      try {
        EXPECT_EQ(rows(answer.statement), answer.rows);
      } catch (const SAException& e) {
        ADD_FAILURE() << toUtf8(e.ErrText());
      }
    }
  }

  // A native code of 0 means that the statement has to run without an error.
  struct Failure {
    const char16_t* statement;
    int native;
  };
  void expectErrors(std::initializer_list<Failure> failures) {
    for (const auto& failure : failures) {
      SCOPED_TRACE(toUtf8(failure.statement));
      EXPECT_EQ(errorOf(failure.statement), failure.native);
    }
  }

  std::unique_ptr<SAConnection> connection_;
};

TEST_F(TsqlAnswersTest, OperatorsFollowTheServersTypesAndPrecedence) {
  // The bits 9472 are 0x2500, so & 0x100 gives 256; 16 | 1 gives 17. From the left, 1 & 2 + 3 is 0
  // + 3 = 3, where + before & would give 1 & 5 = 1. A number turns a text operand into a number,
  // so '5' + 1 is 6. Integer division cuts towards zero, so -7 / 2 is -3.
  expectAnswers({
      {u"SELECT ConditionBits & 0x100 FROM Services WHERE [Type] = 3", {"256"}},
      {u"SELECT ConditionBits | 0x1 FROM Services WHERE [Type] = 1", {"17"}},
      {u"SELECT '5' + 1", {"6"}},
      {u"SELECT 1 + '5'", {"6"}},
      {u"SELECT 'a' + 'b'", {"ab"}},
      {u"SELECT NetBIOSName + '/' + [Version] FROM Services WHERE [Type] = 3", {"SRV1/17.2"}},
      {u"SELECT 1 & 2 + 3", {"3"}},  // + and & have one rank, taken from the left
      {u"SELECT 2 + 3 * 4", {"14"}},
      {u"SELECT (2 + 3) * 4", {"20"}},
      {u"SELECT 6 ^ 3", {"5"}},
      {u"SELECT ~5", {"-6"}},
      {u"SELECT 7 / 2", {"3"}},
      {u"SELECT -7 / 2", {"-3"}},
      {u"SELECT 7 % 3", {"1"}},
      {u"SELECT 0x10 + 1", {"17"}},
      {u"SELECT 2147483647 + 0", {"2147483647"}},
      {u"SELECT COUNT(*) FROM Services WHERE ConditionBits = 0x10", {"1"}},
      {u"SELECT CASE WHEN '5' = 5 THEN 1 ELSE 0 END", {"1"}},
      {u"SELECT (SELECT COUNT(*) FROM Services) * 10", {"20"}},
  });
  // 65536 * 65536 is 4294967296, past the largest int, and must not widen silently. '5' converts
  // for + but not for &. In the last case SRV1 divides without trouble, but the 16 bits of MüNCHEN
  // make the divisor 0, so one row is enough to fail the statement.
  expectErrors({
      {u"SELECT 'a' + 1", 245},
      {u"SELECT 1/0", 8134},
      {u"SELECT 1 % 0", 8134},
      {u"SELECT 1.5 / 0", 102},  // the kit's refusal of a decimal whose scale it would lose
      {u"SELECT 2147483647 + 1", 8115},
      {u"SELECT 65536 * 65536", 8115},
      {u"SELECT 'a' - 'b'", 8117},
      {u"SELECT '5' & 1", 402},
      {u"SELECT 1 +", 102},
      {u"SELECT 'a' || 'b'", 102},
      {u"SELECT CASE WHEN 1 == 1 THEN 1 END", 102},
      {u"SELECT ConditionBits / (ConditionBits - 16) FROM Services", 8134},
  });
}

TEST_F(TsqlAnswersTest, VariablesAndCastsConvertIntoTheirTypes) {
  // A decimal is cut towards zero, so -2.9 becomes -2, and a bit turns 5 into 1. Texts are cut to
  // the declared length, which is 1 when varchar has none, while char(4) pads 'ab' with two
  // blanks. A number too long for varchar(2) gives '*' instead of its first digits.
  expectAnswers({
      {u"DECLARE @i int = 2.9 SELECT @i", {"2"}},
      {u"DECLARE @i int = -2.9 SELECT @i", {"-2"}},
      {u"DECLARE @b bit = 5 SELECT @b", {"1"}},
      {u"DECLARE @b bit = 'false' SELECT @b", {"0"}},
      {u"DECLARE @s varchar(2) = 'abcd' SELECT @s", {"ab"}},
      {u"DECLARE @s varchar = 'abcd' SELECT @s", {"a"}},
      {u"DECLARE @s nvarchar(max) = 'abcd' SELECT @s", {"abcd"}},
      {u"DECLARE @c char(4) = 'ab' SELECT @c + '|'", {"ab  |"}},
      {u"DECLARE @i int = ' 12 ' SET @i = @i + 1 SELECT @i", {"13"}},
      {u"DECLARE @s nvarchar(8) SET @s = 42 SELECT @s + 'x'", {"42x"}},
      {u"SELECT CAST('12' AS int) + 1", {"13"}},
      {u"SELECT CAST(123 AS varchar(2))", {"*"}},
      {u"SELECT CAST('abcdef' AS nvarchar(3))", {"abc"}},
      {u"SELECT CAST('2026-01-15 12:00' AS datetime)", {"2026-01-15 12:00:00.000"}},
  });
  // The source type decides the outcome. The number 2.9 goes into an int but the text '2.9' does
  // not, and 5000000000 fails with 8115 as a number and 248 as a text. For 123 the target matters
  // too: nvarchar(2) raises 8115, where varchar(2) above gives '*'. The values 256 and -32769 lie
  // one step outside tinyint and smallint.
  expectErrors({
      {u"DECLARE @i int = 'x'", 245},
      {u"DECLARE @i int = '2.9'", 245},
      {u"DECLARE @i int = 5000000000", 8115},
      {u"DECLARE @t tinyint = 256", 8115},
      {u"DECLARE @t smallint = -32769", 8115},
      {u"DECLARE @i int = '5000000000'", 248},
      {u"DECLARE @s nvarchar(2) = 123", 8115},
      {u"DECLARE @d datetime = 'yesterday'", 241},
      {u"DECLARE @g uniqueidentifier = 'x'", 8169},
      {u"DECLARE @x whatever", 2715},
      {u"DECLARE @s varchar(0)", 131},
      {u"SELECT CAST('x' AS int)", 245},
      // An assignment without its value at the end of the text.
      {u"DECLARE @a int =", 102},
      {u"DECLARE @a int = 1 SET @a =", 102},
      {u"DECLARE @a int, @b int =", 102},
  });
}

TEST_F(TsqlAnswersTest, SelectAssignsVariablesFromTheLastRow) {
  // Each row assigns in turn, so the last one stays: 2 in ascending order, and 2 again where TOP 1
  // takes the highest number first. Without rows the variable keeps its 7. An nvarchar(3) cuts the
  // name to 'MüN' before the type 1 is joined to it.
  expectAnswers({
      {u"DECLARE @x int SELECT TOP 1 @x = ServiceID FROM Services ORDER BY ServiceID DESC SELECT @x", {"2"}},
      {u"DECLARE @x int SELECT @x = ServiceID FROM Services ORDER BY ServiceID SELECT @x", {"2"}},
      {u"DECLARE @x int = 7 SELECT @x = ServiceID FROM Services WHERE 1 = 0 SELECT @x", {"7"}},
      {u"DECLARE @n nvarchar(3), @t int SELECT @n = NetBIOSName, @t = [Type] FROM Services WHERE [Type] = 1 "
       u"SELECT @n + CAST(@t AS nvarchar(2))",
       {"MüN1"}},
  });
  // A select either assigns or returns columns. Mixing them is refused whichever comes first, and
  // an undeclared variable is an error here just as it is in SET.
  expectErrors({
      {u"DECLARE @x int SELECT @x = ServiceID, [Type] FROM Services", 141},
      {u"DECLARE @x int SELECT [Type], @x = ServiceID FROM Services", 141},
      {u"DECLARE @x int SELECT @x = NetBIOSName FROM Services", 245},
      {u"SELECT @y = 1", 137},
  });
}

TEST_F(TsqlAnswersTest, TextsCompareUnderTheDefaultCollation) {
  // Case and trailing blanks do not count in =, <>, IN and NOT IN, so N'MÜNCHEN ' names the stored
  // MüNCHEN and the NOT IN list covers both rows. In LIKE, [[] stands for a bracket, [%] for a
  // percent sign, and ! makes the next sign literal. The long run of a's has no b at its end; a
  // matcher that tried each way of sharing the letters among the % signs would hardly finish.
  expectAnswers({
      {u"SELECT ServiceID FROM Services WHERE NetBIOSName = 'srv1  '", {"1"}},
      {u"SELECT ServiceID FROM Services WHERE NetBIOSName = N'MÜNCHEN'", {"2"}},
      {u"SELECT COUNT(*) FROM Services WHERE NetBIOSName <> N'münchen '", {"1"}},
      {u"SELECT COUNT(*) FROM Services WHERE NetBIOSName IN (N'MÜNCHEN ', 'x')", {"1"}},
      {u"SELECT COUNT(*) FROM Services WHERE NetBIOSName NOT IN (N'MÜNCHEN ', 'srv1')", {"0"}},
      {u"SELECT CASE WHEN N'é' = N'e' THEN 1 ELSE 0 END", {"0"}},  // accents count
      {u"SELECT CASE WHEN 'abc' < 'ABD' THEN 1 ELSE 0 END", {"1"}},
      {u"SELECT CASE WHEN 'b' LIKE '[a-c]' THEN 1 ELSE 0 END", {"1"}},
      {u"SELECT CASE WHEN 'B' LIKE '[a-c]' THEN 1 ELSE 0 END", {"1"}},
      {u"SELECT CASE WHEN 'd' LIKE '[^a-c]' THEN 1 ELSE 0 END", {"1"}},
      {u"SELECT CASE WHEN 'a_c' LIKE 'a!_c' ESCAPE '!' THEN 1 ELSE 0 END", {"1"}},
      {u"SELECT CASE WHEN 'abc' LIKE 'a!_c' ESCAPE '!' THEN 1 ELSE 0 END", {"0"}},
      {u"SELECT CASE WHEN '[x' LIKE '[[]x' THEN 1 ELSE 0 END", {"1"}},
      {u"SELECT NetBIOSName FROM Services WHERE NetBIOSName LIKE N'mün%'", {"MüNCHEN"}},
      {u"SELECT UPPER(NetBIOSName) FROM Services WHERE [Type] = 1", {"MÜNCHEN"}},
      {u"SELECT LOWER(N'ÄRGER')", {"ärger"}},
      {u"SELECT LEN('ab  ')", {"2"}},
      // Trailing blanks of the text may be left out; those of the pattern count.
      {u"SELECT CASE WHEN N'ÄBC ' LIKE N'%c' THEN 1 ELSE 0 END", {"1"}},
      {u"SELECT CASE WHEN 'abc ' LIKE 'abc ' THEN 1 ELSE 0 END", {"1"}},
      {u"SELECT CASE WHEN 'abc' LIKE 'abc ' THEN 1 ELSE 0 END", {"0"}},
      {u"SELECT CASE WHEN 'abcabd' LIKE '%ab_' THEN 1 ELSE 0 END", {"1"}},
      {u"SELECT CASE WHEN 'a%b' LIKE 'a[%]b' THEN 1 ELSE 0 END", {"1"}},
      {u"SELECT CASE WHEN 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa' LIKE '%a%a%a%a%a%a%a%a%a%a%a%a%b' THEN 1 ELSE 0 "
       u"END",
       {"0"}},
      {u"SELECT /* a /* nested */ comment */ 1", {"1"}},
  });
  // The one closing mark ends only the inner comment, so the outer one is still open at the end of
  // the text.
  expectErrors({{u"SELECT 1 /* open /* nested */", 102}});
}

TEST_F(TsqlAnswersTest, GroupsAndOrderFollowTheDefaultCollation) {
  // These names differ from the stored ones only in case and a trailing blank. Each joins the
  // group of the row from SetUp, which makes two groups of two.
  rows(u"INSERT INTO Services ([Type], NetBIOSName) VALUES (2, N'MÜNCHEN ')");
  rows(u"INSERT INTO Services ([Type], NetBIOSName) VALUES (2, N'srv1')");
  // In descending order both spellings of SRV1 come first, with types 3 and 2, and then both of
  // MüNCHEN, with 2 and 1. A sort that told the spellings apart would not let [Type] decide within
  // the pairs.
  expectAnswers({
      {u"SELECT COUNT(*) FROM Services GROUP BY NetBIOSName ORDER BY COUNT(*)", {"2", "2"}},
      {u"SELECT COUNT(*) FROM (SELECT NetBIOSName FROM Services GROUP BY NetBIOSName) AS g", {"2"}},
      {u"SELECT [Type] FROM Services ORDER BY NetBIOSName DESC, [Type] DESC", {"3", "2", "2", "1"}},
  });
}

TEST_F(TsqlAnswersTest, TextLiteralsComparedWithNumberColumnsConvertIntoTheirType) {
  // The column's type decides the comparison: '2' and ' 2 ' become the number 2 on either side of
  // the equals sign. NetBIOSName is a text column, so 'srv1' stays a text and is compared without
  // regard to case.
  expectAnswers({
      {u"SELECT ServiceID FROM Services WHERE ServiceID = '2'", {"2"}},
      {u"SELECT ServiceID FROM Services WHERE ' 2 ' = ServiceID", {"2"}},
      {u"SELECT ServiceID FROM Services WHERE NetBIOSName = 'srv1'", {"1"}},
      {u"SELECT ServiceID FROM Services WHERE ServiceID NOT IN ('1', ' 3')", {"2"}},
      {u"SELECT s.ServiceID FROM Services s WHERE 'SRV1' = s.NetBIOSName", {"1"}},
  });
  // A text that is no whole number fails the statement instead of just matching no row. One bad
  // entry is enough, even beside a good one in IN or as the upper end of BETWEEN.
  expectErrors({
      {u"SELECT ServiceID FROM Services WHERE ServiceID = 'a'", 245},
      {u"SELECT ServiceID FROM Services WHERE 'a' = ServiceID", 245},
      {u"SELECT ServiceID FROM Services s WHERE s.ConditionBits <> '2.5'", 245},
      {u"DELETE FROM Services WHERE [Type] = 'x'", 245},
      {u"SELECT ServiceID FROM Services WHERE ServiceID IN ('1', 'a')", 245},
      {u"SELECT ServiceID FROM Services WHERE ServiceID NOT IN ('a')", 245},
      {u"SELECT ServiceID FROM Services WHERE ServiceID BETWEEN '1' AND 'b'", 245},
  });
}

TEST_F(TsqlAnswersTest, SortingJoinsAndKeysFollowTheDefaultCollation) {
  rows(u"CREATE TABLE Names (Id int NOT NULL PRIMARY KEY, Name nvarchar(20))");
  int id = 0;
  // The rows get the numbers 1 to 9 in this order. Number 9, 'ECOLE ', equals number 4, 'ecole',
  // and is the one repeated name that the counts below rely on. The names are pasted into the
  // text, so they must not contain a quote.
  for (const char16_t* name : {u"zeta", u"éclair", u"Eagle", u"ecole", u"Ärger", u"côte", u"cote", u"coté", u"ECOLE "})
    rows(u"INSERT INTO Names (Id, Name) VALUES (" + std::u16string(fromUtf8(std::to_string(++id))) + u", N'" + name +
         u"')");
  // Nine rows with one repeated name give 8 distinct names. The join finds that pair twice, as 4
  // with 9 and 9 with 4. Adding Id % 2 gives 9 again, because 4 is even and 9 is odd. The first
  // accent from the left decides, so coté, with a plain o, comes before côte. Below 'D' lie Ärger
  // and the three spellings of cote, hence 4.
  expectAnswers({
      // Letters first (é beside e), then accents from the left; case does not count.
      {u"SELECT Name FROM Names WHERE Id <> 9 ORDER BY Name",
       {"Ärger", "cote", "coté", "côte", "Eagle", "éclair", "ecole", "zeta"}},
      {u"SELECT TOP 1 Name FROM Names ORDER BY Name DESC", {"zeta"}},
      {u"SELECT MIN(Name) FROM Names", {"Ärger"}},
      {u"SELECT MAX(Name) FROM Names WHERE Name < N'ecole'", {"éclair"}},
      {u"SELECT COUNT(*) FROM Names WHERE N'D' > Name", {"4"}},
      {u"SELECT COUNT(*) FROM Names WHERE Name BETWEEN N'a' AND N'D'", {"4"}},
      {u"SELECT COUNT(*) FROM (SELECT DISTINCT Name FROM Names) AS d", {"8"}},
      {u"SELECT COUNT(DISTINCT Name) FROM Names", {"8"}},
      {u"SELECT COUNT(*) FROM (SELECT DISTINCT Name AS n FROM Names) AS d", {"8"}},
      {u"SELECT COUNT(*) FROM (SELECT DISTINCT Id % 2 AS p, n.Name m FROM Names n) AS d", {"9"}},
      {u"SELECT COUNT(*) FROM Names a JOIN Names b ON a.Name = b.Name WHERE a.Id <> b.Id", {"2"}},
      {u"SELECT COUNT(*) FROM Names GROUP BY Name HAVING COUNT(*) > 1", {"2"}},
  });
  rows(u"INSERT INTO Names (Id, Name) VALUES (10, N'a-b')");
  // The hyphen is refused wherever an order is needed, in a stored name as well as in a constant.
  // With Id < 10 the row 'a-b' is left out, yet 'a-c' and 'b-c' as bounds still lead to the
  // refusal.
  expectErrors({
      // The server sorts the hyphen by rules that the kit does not have: refused, not sorted otherwise.
      {u"SELECT Name FROM Names ORDER BY Name", 102},
      {u"SELECT MAX(Name) FROM Names", 102},
      {u"SELECT COUNT(*) FROM Names WHERE Name > N'b'", 102},
      {u"SELECT COUNT(*) FROM Names WHERE Id < 10 AND Name > N'a-c'", 102},
      {u"SELECT COUNT(*) FROM Names WHERE Name BETWEEN N'a' AND N'b'", 102},
      {u"SELECT COUNT(*) FROM Names WHERE Id < 10 AND Name NOT BETWEEN N'a' AND N'b-c'", 102},
  });
  // Equality, IN and counting need no order among names, so the hyphen does no harm there. ORDER
  // BY 1 sorts the count and not a name.
  expectAnswers({
      {u"SELECT COUNT(*) FROM Names ORDER BY 1", {"10"}},
      {u"SELECT COUNT(*) FROM Names WHERE Name = N'a-b'", {"1"}},
      {u"SELECT COUNT(*) FROM Names WHERE Name IN (N'a-b', N'x-y')", {"1"}},
  });

  rows(u"CREATE TABLE Keys (Code nvarchar(8) NOT NULL PRIMARY KEY, Label nvarchar(8) UNIQUE)");
  // The key joins a text and a number, so the collation has to apply to one part of a key as well
  // as to a key of a single column.
  rows(u"CREATE TABLE Pairs (A nvarchar(8) NOT NULL, B int NOT NULL, CONSTRAINT PK_Pairs PRIMARY KEY (A, B))");
  rows(u"INSERT INTO Keys (Code, Label) VALUES (N'Äb', N'é')");
  rows(u"INSERT INTO Pairs (A, B) VALUES (N'Äb', 1)");
  // Case and trailing blanks do not make a key new: 'äb ' repeats 'Äb', and 'É' repeats 'é' in the
  // UNIQUE column. In Pairs the number 1 is the same too, so the whole key is repeated.
  expectErrors({
      {u"INSERT INTO Keys (Code, Label) VALUES (N'äb ', N'x')", 2627},
      {u"INSERT INTO Keys (Code, Label) VALUES (N'x', N'É')", 2627},
      {u"INSERT INTO Keys (Code, Label) VALUES (NULL, N'y')", 515},
      {u"INSERT INTO Pairs (A, B) VALUES (N'äb', 1)", 2627},
  });
  rows(u"INSERT INTO Keys (Code, Label) VALUES (N'ab', N'e')");  // accents count
  // The two rows are 'Äb' and 'ab', so the refused inserts above have left nothing behind.
  expectAnswers({{u"SELECT COUNT(*) FROM Keys", {"2"}}});
}

TEST_F(TsqlAnswersTest, DecimalsAreRefusedWhereTheirScaleWouldBeLost) {
  // A decimal may be used where its scale does not show in the answer: cut to an int, or compared,
  // as 16 and 9472 are with 15.5. The literal 1e0 is a float and has no scale to lose.
  expectAnswers({
      {u"SELECT CAST(2.50 AS int)", {"2"}},
      {u"SELECT 1 WHERE 2.5 > 1", {"1"}},
      {u"SELECT COUNT(*) FROM Services WHERE ConditionBits > 15.5", {"2"}},
      {u"SELECT 1e0 + 1", {"2"}},
  });
  // In each of these a decimal, or a text made from one, would be the value given out. The
  // server's 2.50 keeps its final zero; the kit refuses the statement before it would answer 2.5.
  expectErrors({
      {u"SELECT 2.50", 102},
      {u"SELECT ISNULL(NULL, 2.5)", 102},
      {u"SELECT 3 / 2.0", 102},
      {u"SELECT CAST(2.50 AS nvarchar(10))", 102},
      {u"DECLARE @s varchar(8) = 2.50", 102},
  });
}

// Type names and the texts they compare are matched without regard to case, in every spelling.
TEST_F(TsqlAnswersTest, TypeNamesAndTextComparisonsInAnyCase) {
  // Column types are spelled in mixed case here. The errors at the end of the test show that each
  // column still checks its values by its type.
  rows(u"CREATE TABLE Spelling (A INT NOT NULL, B NVarChar(4), C BiT, D DateTime)");
  expectAnswers({
      {u"DECLARE @a INT = 2.9 SELECT @a", {"2"}},
      {u"DECLARE @a Int = 2.9 SELECT @a", {"2"}},
      {u"DECLARE @s NVARCHAR(3) = 'abcdef' SELECT @s", {"abc"}},
      {u"DECLARE @s nVarChar(3) = 'abcdef' SELECT @s", {"abc"}},
      {u"DECLARE @b BIT = 5 SELECT @b", {"1"}},
      {u"SELECT CAST('7' AS BIGINT) + 1", {"8"}},
      {u"SELECT CASE WHEN 'ABC' = 'abc' THEN 1 ELSE 0 END", {"1"}},
      {u"SELECT CASE WHEN 'MiXeD' = 'mIxEd' THEN 1 ELSE 0 END", {"1"}},
      {u"SELECT CASE WHEN 'ABC' LIKE 'a%' THEN 1 ELSE 0 END", {"1"}},
      {u"SELECT CASE WHEN 'abc' <> 'ABC' THEN 1 ELSE 0 END", {"0"}},
  });
  // 'abcde' has five characters for NVarChar(4). The last two inserts give A a proper value,
  // because A takes no NULL and is not the column under test.
  expectErrors({
      {u"INSERT INTO Spelling (A, B) VALUES ('x', 'a')", 245},
      {u"INSERT INTO Spelling (A, B) VALUES (1, 'abcde')", 8152},
      {u"INSERT INTO Spelling (A, D) VALUES (1, 'later')", 241},
  });
}

TEST_F(TsqlAnswersTest, StoredValuesKeepTheirColumnsTypeAndLength) {
  const std::u16string tooLong(40, u'x');
  // The joined text is a temporary that lives until expectErrors returns, so its c_str() stays
  // valid during the call. The last case expects 0: a name of 16 characters fits, and '7' converts
  // to a number.
  expectErrors({
      {u"INSERT INTO Services (NetBIOSName, [Type]) VALUES ('X', 'abc')", 245},
      {u"INSERT INTO Services (NetBIOSName, [Type]) VALUES ('X', 5000000000)", 8115},
      {(u"INSERT INTO Services (NetBIOSName, [Type]) VALUES ('" + tooLong + u"', 1)").c_str(), 8152},
      {u"UPDATE Services SET [Version] = '12345678901234567890123456789012345' WHERE [Type] = 3", 8152},
      {u"INSERT INTO AdminNotifications ([Type], LastUpdateUTC) VALUES (1, 'yesterday')", 241},
      // Refused, not rounded or cut as the server would: the kit's own "does not run".
      {u"UPDATE Services SET Active = 5", 102},
      {u"UPDATE Services SET ConditionBits = 2.5", 102},
      {u"INSERT INTO Services (NetBIOSName, [Type]) VALUES ('1234567890123456', '7')", 0},
  });
  EXPECT_EQ(rows(u"SELECT [Type] FROM Services WHERE NetBIOSName = '1234567890123456'"), std::vector<std::string>{"7"});
}

TEST_F(TsqlAnswersTest, WhatTheServerDoesNotKnowIsAnError) {
  // A quoted or bracketed name that is no column must not turn into a text. In the DELETE that
  // would compare 'Typo' with 'Typo', which is true for each row, and empty the table. The
  // functions sqlite_version and typeof belong to SQLite and have to be as unknown as on the
  // server.
  expectErrors({
      {u"SELECT [NoSuchColumn] FROM Services", 207},
      {u"SELECT \"NoSuchColumn\" FROM Services", 207},
      {u"DELETE FROM AdminNotifications WHERE [Typo] = 'Typo'", 207},
      {u"SELECT sqlite_version()", 195},
      {u"SELECT typeof(1)", 195},
      {u"SELECT TOP (-1) ServiceID FROM Services", 1014},
      {u"SELECT TOP (1.5) ServiceID FROM Services", 1060},
      {u"SELECT TOP 1.5 ServiceID FROM Services", 1060},
  });
  expectAnswers({{u"SELECT TOP (1) ServiceID FROM Services ORDER BY ServiceID", {"1"}}});
}

TEST_F(TsqlAnswersTest, AConditionIsNoValue) {
  // T-SQL has no boolean value to select, so a comparison, IN, NOT, AND, LIKE or IS NULL in the
  // place of a value is an error and does not give 1 or 0.
  expectErrors({
      {u"SELECT 1 = 1", 102},
      {u"SELECT 5 IN (1, 5)", 102},
      {u"SELECT NOT 1", 102},
      {u"SELECT 1 AND 0", 102},
      {u"SELECT 'a' LIKE 'a'", 102},
      {u"SELECT NetBIOSName IS NULL FROM Services", 102},
  });
  // The same conditions are fine after WHEN and WHERE, even where that WHERE stands in a subselect
  // inside the select list.
  expectAnswers({
      {u"SELECT CASE WHEN 1 IN (1) THEN 'y' END", {"y"}},
      {u"SELECT (SELECT COUNT(*) FROM Services WHERE [Type] = 1 AND Active = 1)", {"1"}},
  });
}

// Statements of everyday kinds, each with the answer the server documents.
TEST_F(TsqlAnswersTest, EverydayStatementsGiveTheServersAnswers) {
  // This row becomes ServiceID 3 and has no [Version]. It supplies the single NULL that IS NULL
  // counts and that COUNT([Version]) leaves out.
  rows(u"INSERT INTO Services ([Type], NetBIOSName) VALUES (2, N'srv2')");
  // NULL = NULL and NULL <> NULL are both unknown, so the CASE falls through to ELSE. The
  // remainder takes the sign of its left side: -5 % 3 is -2. SUM over no rows is NULL while COUNT
  // is 0. In the EXISTS case types 1 and 2 have a type one higher and type 3 has none, hence 2. No
  // ServiceID is 10 higher than another, so the LEFT JOIN keeps each service without a partner.
  expectAnswers({
      // NULL
      {u"SELECT CASE WHEN NULL = NULL THEN 'eq' WHEN NULL <> NULL THEN 'ne' ELSE 'unknown' END", {"unknown"}},
      {u"SELECT 'ab' + NULL + 'c'", {"NULL"}},
      {u"SELECT ISNULL(NULL, 'x')", {"x"}},
      {u"SELECT COALESCE(NULL, NULL, 3)", {"3"}},
      {u"SELECT NULLIF(1, 1)", {"NULL"}},
      {u"SELECT COUNT(*) FROM Services WHERE [Version] = NULL", {"0"}},
      {u"SELECT COUNT(*) FROM Services WHERE [Version] IS NULL", {"1"}},
      // Strings
      {u"SELECT LEN(NULL)", {"NULL"}},
      {u"SELECT LEN('')", {"0"}},
      {u"SELECT LTRIM('  a') + RTRIM('b  ') + '|'", {"ab|"}},
      {u"SELECT 'it''s'", {"it's"}},
      {u"SELECT UPPER('a') + LOWER('B')", {"Ab"}},
      // Operators and conversions
      {u"SELECT 1 + 2 * 3 - 4 / 2", {"5"}},
      {u"SELECT 10 % 3 * 2", {"2"}},
      {u"SELECT -5 % 3", {"-2"}},
      {u"SELECT 5 - -3", {"8"}},
      {u"SELECT -2147483648", {"-2147483648"}},
      {u"SELECT 'a' + CAST(1 AS nvarchar(5))", {"a1"}},
      {u"SELECT CAST('1' AS bit)", {"1"}},
      {u"SELECT CAST(NULL AS int)", {"NULL"}},
      {u"SELECT CASE 2 WHEN 1 THEN 'a' WHEN 2 THEN 'b' ELSE 'c' END", {"b"}},
      {u"SELECT 1 /* a */ + /* b */ 2 -- c", {"3"}},
      // Rows
      {u"SELECT TOP 0 ServiceID FROM Services", {}},
      {u"SELECT TOP 2 ServiceID FROM Services ORDER BY ServiceID DESC", {"3", "2"}},
      {u"SELECT ServiceID FROM Services WHERE ServiceID NOT BETWEEN 2 AND 3", {"1"}},
      {u"SELECT COUNT(*) FROM Services WHERE NetBIOSName BETWEEN 'S' AND 'SRV1'", {"1"}},
      {u"SELECT ServiceID FROM Services WHERE ServiceID IN (SELECT ServiceID FROM Services WHERE [Type] = 2)", {"3"}},
      {u"SELECT COUNT(*) FROM Services s WHERE EXISTS (SELECT 1 FROM Services t WHERE t.[Type] = s.[Type] + 1)", {"2"}},
      {u"SELECT COUNT([Version]) FROM Services", {"2"}},
      {u"SELECT SUM(ConditionBits) FROM Services WHERE 1 = 0", {"NULL"}},
      {u"SELECT COUNT(*) FROM Services WHERE 1 = 0", {"0"}},
      {u"SELECT [Type] FROM Services GROUP BY [Type] HAVING SUM(ConditionBits) > 100", {"3"}},
      {u"SELECT \"Type\" FROM Services WHERE ServiceID = 1", {"3"}},
      {u"SELECT s.NetBIOSName FROM Services s LEFT JOIN Services t ON t.ServiceID = s.ServiceID + 10 "
       u"WHERE t.ServiceID IS NULL AND s.[Type] = 2",
       {"srv2"}},
      // Variables and control of flow
      {u"DECLARE @n int = 3 IF @n > 2 SELECT 'big' ELSE SELECT 'small'", {"big"}},
      {u"DECLARE @n int IF @n IS NULL SELECT 'null'", {"null"}},
      {u"DECLARE @a int = 5, @b int = 2 SELECT @a / @b", {"2"}},
  });
  expectErrors({
      {u"SELECT CAST('abc' AS int)", 245},
      {u"SELECT 'abc' + 5", 245},
  });
}

// What the embedded instances do not run is refused, never answered otherwise.
TEST_F(TsqlAnswersTest, WhatTheKitDoesNotRunIsRefused) {
  // Here 102 is the kit's refusal and not a judgement on the syntax; the server would run AVG or
  // LEFT. A bare 0x41 is refused as a result, although 0x10 + 1 is answered above, where the
  // constant is an operand of an integer sum. In the UNION, 'srv1' and the stored SRV1 are one row
  // under the default collation.
  expectErrors({
      {u"SELECT AVG(ConditionBits) FROM Services", 102},
      {u"SELECT DATALENGTH('ab ')", 102},
      {u"SELECT CHARINDEX('b', 'abc')", 102},
      {u"SELECT LEFT('abc', 2)", 102},
      {u"SELECT REPLACE('abc', 'b', 'x')", 102},
      {u"PRINT 'hi'", 102},
      {u"SELECT @@ROWCOUNT", 102},
      {u"SELECT SCOPE_IDENTITY()", 102},
      {u"CREATE TABLE #t (a int)", 102},
      {u"BEGIN TRANSACTION UPDATE Services SET Active = 0 ROLLBACK", 102},
      {u"SELECT 0x41", 102},
      // These tell rows apart by the columns' own collation.
      {u"SELECT NetBIOSName FROM Services UNION SELECT N'srv1'", 102},
      {u"SELECT NetBIOSName FROM Services EXCEPT SELECT N'x'", 102},
  });
}

// A plain column gives its name without the prefix s., and an alias wins with or without AS. The
// count, the sum, UPPER and CASE have no alias and get an empty name, not the text of the
// expression. The names can be read after Execute without fetching a row.
TEST_F(TsqlAnswersTest, ResultColumnsAreNamedAsOnTheServer) {
  SACommand select;
  select.setConnection(connection_.get());
  select.setCommandText(
      u"SELECT TOP 1 COUNT(*), ServiceID, s.NetBIOSName, [Type] t, 'a' AS b, ConditionBits + 1, UPPER(NetBIOSName), "
      u"CASE WHEN [Type] = 1 THEN 'a' END "
      u"FROM Services s GROUP BY ServiceID, s.NetBIOSName, [Type], ConditionBits");
  select.Execute();
  std::vector<std::string> names;
  // Field numbers run from 1 up to and including FieldCount().
  for (int i = 1; i <= select.FieldCount(); ++i) names.push_back(toUtf8(select.Field(i).Name()));
  EXPECT_EQ(names, (std::vector<std::string>{"", "ServiceID", "NetBIOSName", "t", "b", "", "", ""}));
}

TEST_F(TsqlAnswersTest, ATextNestedTooDeeplyIsRefused) {
  std::u16string nested = u"1";
  // Each round adds one parenthesis around the text so far, which makes 200 levels.
  for (int level = 0; level < 200; ++level) nested = u"(" + nested + u") + 1";
  // The 300 signs nest without a single parenthesis, so the limit has to count prefix operators as
  // well. Both texts must end in error 191 and not exhaust the stack.
  expectErrors({{(u"SELECT " + nested).c_str(), 191}, {(u"SELECT " + std::u16string(300, u'~') + u"1").c_str(), 191}});
  // Modest nesting still has to work. The blank in - - 1 is needed, since two minus signs together
  // start a comment. For -~1, ~1 is -2 and its negative is 2.
  expectAnswers({{u"SELECT ((((1) + 1) + 1) + 1)", {"4"}}, {u"SELECT - - 1", {"1"}}, {u"SELECT -~1", {"2"}}});
}

}  // namespace
}  // namespace kr::test
