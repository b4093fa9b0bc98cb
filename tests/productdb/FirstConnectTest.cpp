/*
 * Covers what the first successful connect of a process does beyond connecting: it fills an empty
 * signature hash, writes the protocol that worked to the log and reads the schema version. The
 * results are kept for the process, so later objects start from them, and the order in which a
 * test creates and connects its objects matters. The tests alter the database directly through the
 * fixture and read the effects back from its tables, the object and the log.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ProductDatabaseFixture.h"
#include "database/KRVDB.h"
#include "sqlkit/Instances.h"
#include "sqlkit/ProductDatabase.h"
#include "support/NetworkMachine.h"

namespace {

using Database::CKRVDB;
using kr::sqlkit::Protocol;

class FirstConnectTest : public kr::test::ProductDatabaseTest {};

TEST_F(FirstConnectTest, AnEmptySignatureHashIsFilledFromTheSignature) {
  // The empty hash is what makes the connect compute one; for the signature 'abc' it is the value
  // expected below.
  exec("UPDATE _DB_STATS SET Signature = 'abc', SignatureHash = ''");
  CKRVDB database;
  ASSERT_TRUE(database.Connect());
  EXPECT_EQ(text("SELECT SignatureHash FROM _DB_STATS"), "CE1473CF");
}

TEST_F(FirstConnectTest, AStoredSignatureHashIsLeftAlone) {
  // This is not the hash of 'abc', so a connect that computed it again would be noticed.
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
  // The shorter text is counted too, which rules out a second line that names another protocol.
  EXPECT_EQ(logCount("Successfully connected"), 1);
}

// A server, an optional stored preference and the log line they should lead to. Without a
// preference the registry value is not written.
struct ProtocolLineCase {
  const char* name;
  const char* server;
  std::optional<std::uint32_t> preferredProtocol;
  const char* line;
};

void PrintTo(const ProtocolLineCase& c, std::ostream* out) { *out << c.name; }

// The first connect names its protocol in the log, in the product's own words; the server
// SRV1 of the network is reached by the protocol "PreferredProtocol" asks for.
class ProtocolLineTest : public FirstConnectTest, public ::testing::WithParamInterface<ProtocolLineCase> {};

TEST_P(ProtocolLineTest, TheFirstConnectLogsItsProtocol) {
  const auto& c = GetParam();
  const kr::test::NetworkMachine server("SRV1");
  {
    const auto peer = server.open();
    // While this scope lives, the calls below create the database and the login on SRV1. It must
    // end before the connect, which is made from this computer.
    const kr::sqlkit::InstanceMachineScope onPeer(*peer);
    kr::sqlkit::createProductDatabase("KRV", "Tallyvane", 1702);
    kr::sqlkit::addLogin("KRV", "kruser", kr::sqlkit::LoginKind::SqlServer, "Pa55word");
  }
  useSqlLogin("kruser", "Pa55word");
  setText("Server", c.server);
  if (c.preferredProtocol) setNumber("PreferredProtocol", *c.preferredProtocol);
  CKRVDB database;
  ASSERT_TRUE(database.Connect());
  // The line is matched from its prefix to its line end, so extra words after the message would
  // fail the test.
  EXPECT_EQ(logCount(std::string("< Database > : ") + c.line + " \r\n"), 1) << logText();
  EXPECT_EQ(logCount("Successfully connected"), 1);
}

// The three SRV1 cases differ only in the stored preference: none gives named pipes, 4 gives
// TCP/IP, and 1 leaves the protocol unspecified, which has a line of its own.
INSTANTIATE_TEST_SUITE_P(
    Protocols, ProtocolLineTest,
    ::testing::Values(ProtocolLineCase{"SharedMemory", "(local)\\KRV", std::nullopt,
                                       "Successfully connected using Shared Memory, using for remaining connections."},
                      ProtocolLineCase{"NamedPipes", "SRV1\\KRV", std::nullopt,
                                       "Successfully connected using Named Pipes, using for remaining connections."},
                      ProtocolLineCase{"Tcp", "SRV1\\KRV", 4u,
                                       "Successfully connected using TCPIP, using for remaining connections."},
                      ProtocolLineCase{"Unspecified", "SRV1\\KRV", 1u,
                                       "Successfully connected not specifing the protocal"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FirstConnectTest, LaterObjectsStartWithTheProtocolThatConnectedFirst) {
  // With shared memory refused, the local connect has to move on to named pipes.
  kr::sqlkit::setProtocolRefusal("KRV", Protocol::SharedMemory, 2);
  {
    CKRVDB first;
    EXPECT_EQ(first.GetProtocol(), ConnectionProtocolSharedMemory);
    ASSERT_TRUE(first.Connect());
    // After the connect the object tells the protocol that worked, not the one it started with.
    EXPECT_EQ(first.GetProtocol(), ConnectionProtocolNamedPipes);
  }
  EXPECT_EQ(logCount("Successfully connected using Named Pipes, using for remaining connections."), 1);
  CKRVDB second;
  // The second object has not connected yet, so its protocol comes from what the process
  // remembers.
  EXPECT_EQ(second.GetProtocol(), ConnectionProtocolNamedPipes);
}

TEST_F(FirstConnectTest, APlainDatabaseObjectConnectingFirstSkipsTheProductSteps) {
  exec("UPDATE _DB_STATS SET SignatureHash = ''");
  {
    // The plain object knows nothing of the product's steps, yet its connect is the first of the
    // process. The product object that follows is then no longer first: the hash stays empty and
    // no protocol line is written.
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
    // Before any connect of the process the version is unknown and reads 0.
    EXPECT_EQ(first.GetDatabaseVersion(), 0);
    ASSERT_TRUE(first.Connect());
    EXPECT_EQ(first.GetDatabaseVersion(), 1702);
  }
  // The version is changed behind the objects' back. An answer of 1702 after this shows that it
  // was not read again, even by a new connect.
  exec("UPDATE _DB_STATS SET Version = 1800");
  CKRVDB second;
  EXPECT_EQ(second.GetDatabaseVersion(), 1702);
  ASSERT_TRUE(second.Connect());
  EXPECT_EQ(second.GetDatabaseVersion(), 1702);
}

TEST_F(FirstConnectTest, ADatabaseWithoutVersionIsAskedAgainOnTheNextConnect) {
  // With no row there is no version to read. The 0 is not kept as an answer, so the next connect
  // asks again and finds 1703.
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
  // No Connect comes before this: Execute opens the connection itself, after the query and its
  // parameter are already in place.
  ASSERT_TRUE(database.SetQuery(u"Select [Type] from Services where ServiceID = :id"));
  ASSERT_TRUE(database.BindLong(u"id", id, false));
  ASSERT_TRUE(database.Execute());
  ASSERT_TRUE(database.FetchNext());
  EXPECT_EQ(database.GetFieldLong(u"Type"), 3);
  EXPECT_EQ(database.GetDatabaseVersion(), 1702);
  // A hash of eight characters proves that the product steps did run during that Execute, so the
  // statement came through in spite of them.
  EXPECT_EQ(text("SELECT LENGTH(SignatureHash) FROM _DB_STATS"), "8");
}

TEST_F(FirstConnectTest, ADatabaseWithoutTheHashColumnLogsTheMissingColumnAndStillConnects) {
  // Without the column the signature query fails with error 207. The error is logged with its
  // command, but it does not fail the connect.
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
  // The log carries the text of the failed statement, so the cause can be found without the
  // caller's help.
  EXPECT_EQ(logCount("ON COMMAND 'Select Missing from NoSuchTable'"), 1);
  EXPECT_EQ(logText().find("- Error: < Database > :") != std::string::npos, true);
}

TEST_F(FirstConnectTest, ADatabaseThatIsDownIsLoggedPerAttempt) {
  takeDatabaseDown();
  CKRVDB database;
  EXPECT_FALSE(database.Connect());
  // This is a minimum and not an exact count: one failed Connect leaves several lines.
  EXPECT_GE(logCount("< Database > :"), 4);
  EXPECT_EQ(logCount("Successfully connected"), 0);
}

}  // namespace
