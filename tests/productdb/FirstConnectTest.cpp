#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ProductDatabaseFixture.h"
#include "database/KRVDB.h"
#include "sqlkit/Instances.h"

namespace {

using Database::CKRVDB;
using kr::sqlkit::Protocol;

class FirstConnectTest : public kr::test::ProductDatabaseTest {};

TEST_F(FirstConnectTest, AnEmptySignatureHashIsFilledFromTheSignature) {
  exec("UPDATE _DB_STATS SET Signature = 'abc', SignatureHash = ''");
  CKRVDB database;
  ASSERT_TRUE(database.Connect());
  EXPECT_EQ(text("SELECT SignatureHash FROM _DB_STATS"), "CE1473CF");
}

TEST_F(FirstConnectTest, AStoredSignatureHashIsLeftAlone) {
  exec("UPDATE _DB_STATS SET Signature = 'abc', SignatureHash = '0BADF00D'");
  CKRVDB database;
  ASSERT_TRUE(database.Connect());
  EXPECT_EQ(text("SELECT SignatureHash FROM _DB_STATS"), "0BADF00D");
}

TEST_F(FirstConnectTest, TheProtocolLineIsWrittenOncePerProcess) {
  for (int i = 0; i < 3; ++i) {
    CKRVDB database;
    ASSERT_TRUE(database.Connect());
  }
  EXPECT_EQ(logCount("< Database > : Successfully connected using Shared Memory, using for remaining connections."), 1);
  EXPECT_EQ(logCount("Successfully connected"), 1);
}

TEST_F(FirstConnectTest, LaterObjectsStartWithTheProtocolThatConnectedFirst) {
  kr::sqlkit::setProtocolRefusal("KRV", Protocol::SharedMemory, 2);
  {
    CKRVDB first;
    EXPECT_EQ(first.GetProtocol(), ConnectionProtocolSharedMemory);
    ASSERT_TRUE(first.Connect());
    EXPECT_EQ(first.GetProtocol(), ConnectionProtocolNamedPipes);
  }
  EXPECT_EQ(logCount("Successfully connected using Named Pipes, using for remaining connections."), 1);
  CKRVDB second;
  EXPECT_EQ(second.GetProtocol(), ConnectionProtocolNamedPipes);
}

TEST_F(FirstConnectTest, APlainDatabaseObjectConnectingFirstSkipsTheProductSteps) {
  exec("UPDATE _DB_STATS SET SignatureHash = ''");
  {
    Database::CSQLDB plain(u"(local)", u"KRV", u"master", ConnectionProtocolSharedMemory);
    ASSERT_TRUE(plain.Connect());
  }
  CKRVDB database;
  ASSERT_TRUE(database.Connect());
  EXPECT_EQ(text("SELECT SignatureHash FROM _DB_STATS"), "");
  EXPECT_EQ(logCount("Successfully connected"), 0);
}

TEST_F(FirstConnectTest, TheSchemaVersionIsReadOnceAndKept) {
  {
    CKRVDB first;
    EXPECT_EQ(first.GetDatabaseVersion(), 0);
    ASSERT_TRUE(first.Connect());
    EXPECT_EQ(first.GetDatabaseVersion(), 1702);
  }
  exec("UPDATE _DB_STATS SET Version = 1800");
  CKRVDB second;
  EXPECT_EQ(second.GetDatabaseVersion(), 1702);
  ASSERT_TRUE(second.Connect());
  EXPECT_EQ(second.GetDatabaseVersion(), 1702);
}

TEST_F(FirstConnectTest, ADatabaseWithoutVersionIsAskedAgainOnTheNextConnect) {
  exec("DELETE FROM _DB_STATS");
  {
    CKRVDB first;
    ASSERT_TRUE(first.Connect());
    EXPECT_EQ(first.GetDatabaseVersion(), 0);
  }
  exec("INSERT INTO _DB_STATS(Version, Signature, SignatureHash) VALUES(1703, 'x', '')");
  CKRVDB second;
  ASSERT_TRUE(second.Connect());
  EXPECT_EQ(second.GetDatabaseVersion(), 1703);
}

// The first connect runs statements of its own inside the caller's Execute; the caller's
// statement, its text and its parameters, comes through untouched.
TEST_F(FirstConnectTest, AStatementPreparedBeforeTheFirstConnectRunsAsPrepared) {
  exec("UPDATE _DB_STATS SET SignatureHash = ''");
  const auto id = addService("PC01", 3, 1, 0);
  CKRVDB database;
  ASSERT_TRUE(database.SetQuery(u"Select [Type] from Services where ServiceID = :id"));
  ASSERT_TRUE(database.BindLong(u"id", id, false));
  ASSERT_TRUE(database.Execute());
  ASSERT_TRUE(database.FetchNext());
  EXPECT_EQ(database.GetFieldLong(u"Type"), 3);
  EXPECT_EQ(database.GetDatabaseVersion(), 1702);
  EXPECT_EQ(text("SELECT LENGTH(SignatureHash) FROM _DB_STATS"), "8");
}

TEST_F(FirstConnectTest, ADatabaseWithoutTheHashColumnLogsTheMissingColumnAndStillConnects) {
  exec("ALTER TABLE _DB_STATS DROP COLUMN SignatureHash");
  CKRVDB database;
  ASSERT_TRUE(database.Connect());
  EXPECT_EQ(logCount("Invalid column name 'SignatureHash'. (207) ON COMMAND "
                     "'Select Top 1 [Signature], [SignatureHash] from [_DB_STATS]'"),
            1)
      << logText();
}

TEST_F(FirstConnectTest, AFailedStatementIsLoggedWithItsCommand) {
  CKRVDB database;
  ASSERT_TRUE(database.Connect());
  ASSERT_TRUE(database.SetQuery(u"Select Missing from NoSuchTable"));
  EXPECT_FALSE(database.Execute());
  EXPECT_EQ(logCount("ON COMMAND 'Select Missing from NoSuchTable'"), 1);
  EXPECT_EQ(logText().find("- Error: < Database > :") != std::string::npos, true);
}

TEST_F(FirstConnectTest, ADatabaseThatIsDownIsLoggedPerAttempt) {
  takeDatabaseDown();
  CKRVDB database;
  EXPECT_FALSE(database.Connect());
  EXPECT_GE(logCount("< Database > :"), 4);
  EXPECT_EQ(logCount("Successfully connected"), 0);
}

}  // namespace
