// `krsetup sql` as a user types it: instances, databases, logins, protocols and statements.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "HostProcess.h"

namespace {

using kr::test::HostTest;
using ::testing::HasSubstr;
using ::testing::Not;

class SqlCommandTest : public HostTest {
 protected:
  // Runs krsetup sql with the given arguments; input becomes the command's standard input, which
  // is how the login tests hand over a password.
  kr::test::HostResult sql(std::vector<std::string> args, const std::string& input = {}) {
    args.insert(args.begin(), "sql");
    return krsetup(args, input);
  }
};

TEST_F(SqlCommandTest, CreatesADatabaseRunsStatementsAndPrintsTheirRows) {
  ASSERT_EQ(sql({"create-db", "KRV", "Tally"}).status, 0);
  EXPECT_THAT(sql({"databases", "KRV"}).out, HasSubstr("Tally\t"));
  ASSERT_EQ(sql({"run", "(local)\\KRV@Tally", "CREATE TABLE t (id int, name nvarchar(20))"}).status, 0);
  // Two rows come from one statement: (1, 'first') from the bound :id and :name, and (2, NULL)
  // from the literal 2 and :none. The three run commands spell the server differently, as (local),
  // tcp:localhost and localhost, yet must reach the same instance.
  const auto insert = sql({"run", "tcp:localhost\\KRV@Tally", "INSERT INTO t VALUES (:id, :name), (2, :none)", "--int",
                           "id=1", "--param", "name=first", "--null", "none"});
  EXPECT_EQ(insert.out, "(2 rows affected)\n");
  const auto select = sql({"run", "localhost\\KRV@Tally", "SELECT id, name FROM t ORDER BY id"});
  EXPECT_EQ(select.status, 0);
  EXPECT_EQ(select.out, "id\tname\n1\tfirst\n2\tNULL\n(2 rows)\n");
}

TEST_F(SqlCommandTest, SqlServerLoginsTakeTheirPasswordFromStandardInputAndNeverShowIt) {
  ASSERT_EQ(sql({"login", "add", "KRV", "tally", "--password-stdin"}, "S3cret!pw\n").status, 0);
  EXPECT_THAT(sql({"logins", "KRV"}).out, HasSubstr("tally\tSQL Server login"));
  const auto good =
      sql({"run", "localhost\\KRV@master", "SELECT 1 AS one", "--user", "tally", "--password-stdin"}, "S3cret!pw\n");
  EXPECT_EQ(good.status, 0) << good.err;
  // A wrong password is a failure of the run and so gives status 1, not the 2 of a usage mistake.
  // The password is the word "wrong" so that the last check can search both output streams for it.
  const auto bad = sql({"run", "localhost\\KRV@master", "SELECT 1", "--user", "tally", "--password-stdin"}, "wrong\n");
  EXPECT_EQ(bad.status, 1);
  EXPECT_THAT(bad.err, HasSubstr("Login failed for user 'tally'. (native error 18456)"));
  EXPECT_THAT(bad.err + bad.out, Not(HasSubstr("wrong")));
}

TEST_F(SqlCommandTest, ARefusedProtocolAndAnArmedFaultReachTheClient) {
  // Only named pipes are switched off, so the tcp: connections below still reach the same
  // instance.
  ASSERT_EQ(sql({"protocol", "KRV", "np", "off"}).status, 0);
  const auto refused = sql({"run", "np:\\\\localhost\\pipe\\MSSQL$KRV\\sql\\query@master", "SELECT 1"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_THAT(refused.err, HasSubstr("(native error 2)"));
  // The fault is armed for one call: the first SELECT consumes it and fails with 10054, and the
  // identical second one succeeds.
  ASSERT_EQ(krsetup({"fault", "set", "sql.execute", "10054", "--times", "1"}).status, 0);
  EXPECT_THAT(sql({"run", "tcp:localhost\\KRV@master", "SELECT 1"}).err, HasSubstr("(native error 10054)"));
  EXPECT_EQ(sql({"run", "tcp:localhost\\KRV@master", "SELECT 1"}).status, 0);
}

TEST_F(SqlCommandTest, MistakesShowTheUsage) {
  const std::vector<std::vector<std::string>> mistakes = {
      {"frobnicate"},
      {"protocol", "KRV", "ipx", "off"},
      {"login", "add", "KRV", "tally"},
      {"login", "add", "KRV", "PC\\svc", "--password-stdin"},
      {"run", "localhost\\KRV@master"},
      {"create-instance", "X", "--port", "70000"},
  };
  for (const auto& args : mistakes) {
    const auto result = sql(args);
    EXPECT_EQ(result.status, 2) << args[0] << ": " << result.err;
  }
  // This command is well formed but names an instance that does not exist, so it ends with 1
  // instead of 2.
  EXPECT_EQ(sql({"create-db", "NOSUCH", "Db"}).status, 1);
}

}  // namespace
