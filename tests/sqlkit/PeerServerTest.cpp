/*
 * Connects from one machine to the SQL Server instance of another machine on its network. Setup
 * builds the second machine in its own folder and adds it under the name SRV1; the tests then use
 * database names to tell which machine answered.
 */
#include <gtest/gtest.h>

#include "SqlKitFixture.h"
#include "crt/Utf.h"
#include "machine/Network.h"
#include "sqlkit/Instances.h"

namespace {

// This machine (PC01) and SRV1 of its network, each with its Express instance KRV.
class PeerServerTest : public kr::test::SqlKitTest {
 protected:
  void SetUp() override {
    // The base setup has to run first, as it creates the KRV database on this machine.
    SqlKitTest::SetUp();
    kr::machine::Machine::init(peerFolder_.path().string());
    peer_ = kr::machine::Machine::openPeer(peerFolder_.path().string());
    // While this scope lives, instance calls go to the peer, so OnPeer is created there and not on
    // PC01.
    const kr::sqlkit::InstanceMachineScope onPeer(*peer_);
    kr::sqlkit::createDatabase("KRV", "OnPeer");
    kr::machine::network::addPeer("SRV1", peerFolder_.path().string());
  }

  std::string databases(SAConnection& connection) {
    SACommand command;
    command.setConnection(&connection);
    // The filter leaves out the system databases, so the answer is "OnPeer;" or "KRV;" depending
    // on the machine.
    command.setCommandText(u"SELECT name FROM master..sysdatabases WHERE name LIKE 'On%' OR name = 'KRV'");
    command.Execute();
    std::string names;
    while (command.FetchNext()) names += kr::toUtf8(command.Field(1).asString()) + ";";
    return names;
  }

  kr::test::TemporaryFolder peerFolder_;
  std::shared_ptr<kr::machine::Machine> peer_;
};

TEST_F(PeerServerTest, AServerNameOfTheNetworkReachesThatMachinesInstance) {
  for (const char16_t* server :
       {u"SRV1\\KRV@OnPeer", u"np:\\\\srv1\\pipe\\MSSQL$KRV\\sql\\query@OnPeer", u"tcp:SRV1\\KRV@OnPeer"}) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(server)));
    EXPECT_EQ(databases(*connect(server)), "OnPeer;");
  }
  EXPECT_EQ(databases(*connect(u"PC01\\KRV@KRV")), "KRV;");
}

TEST_F(PeerServerTest, ADatabaseOfThisMachineIsNotOnThePeer) {
  EXPECT_THROW(connect(u"SRV1\\KRV@KRV"), SAException);
  // SRV2 was never added to the network.
  EXPECT_THROW(connect(u"SRV2\\KRV@OnPeer"), SAException);
}

}  // namespace
