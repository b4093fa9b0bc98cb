// The network of emulated machines: which computer names lead to this machine, to a peer,
// or nowhere, and the peers that can and cannot be added.
#include <gtest/gtest.h>

#include "machine/Network.h"
#include "machine/RegistryStore.h"
#include "support/NetworkMachine.h"
#include "support/TestMachine.h"
#include "win32/SystemInfo.h"

namespace {

namespace network = kr::machine::network;
using kr::machine::MachineError;
using kr::test::MachineTest;
using kr::test::NetworkMachine;
using kr::test::TemporaryFolder;

// Gives the test machine the host name "pc01" and the domain "corp.example.com" through its
// registry. The names expected to lead to this machine depend on both. The base class has already
// built testMachine_ when the constructor runs.
class NetworkTest : public MachineTest {
 protected:
  NetworkTest() {
    kr::machine::registry::setString(testMachine_.machine().db(), kr::machine::registry::Root::LocalMachine,
                                     kr::machine::kTcpipParametersKey, "Hostname", "pc01");
    kr::machine::registry::setString(testMachine_.machine().db(), kr::machine::registry::Root::LocalMachine,
                                     kr::machine::kTcpipParametersKey, "Domain", "corp.example.com");
  }
};

// Leading backslashes are dropped and case is ignored. A full name matches only with this
// machine's own domain, so "PC01.other.example.com" leads nowhere, and "SRV" shows that the
// beginning of a peer's name is not enough.
TEST_F(NetworkTest, ComputerNamesLeadToThisMachineAPeerOrNowhere) {
  // Constructing a NetworkMachine also adds it as a peer under the given name; no call to addPeer
  // is needed.
  const NetworkMachine srv2("SRV2");
  struct Case {
    const char* name;
    network::Reach reach;
  };
  const Case cases[] = {
      {"", network::Reach::ThisMachine},
      {".", network::Reach::ThisMachine},
      {"localhost", network::Reach::ThisMachine},
      {"PC01", network::Reach::ThisMachine},
      {"pc01", network::Reach::ThisMachine},
      {"\\\\PC01", network::Reach::ThisMachine},
      {"pc01.corp.example.com", network::Reach::ThisMachine},
      {"SRV2", network::Reach::Peer},
      {"srv2", network::Reach::Peer},
      {"\\\\SRV2", network::Reach::Peer},
      {"SRV3", network::Reach::Unknown},
      {"SRV", network::Reach::Unknown},
      {"PC01.other.example.com", network::Reach::Unknown},
  };
  for (const auto& c : cases) {
    const auto destination = network::resolve(std::string_view(c.name));
    EXPECT_EQ(destination.reach, c.reach) << c.name;
    // A destination carries the root folder of the machine it leads to, and an empty root when the
    // name is unknown.
    const std::string root = c.reach == network::Reach::Peer          ? srv2.root().string()
                             : c.reach == network::Reach::ThisMachine ? testMachine_.root().string()
                                                                      : "";
    EXPECT_EQ(destination.root, root) << c.name;
  }
  EXPECT_EQ(network::resolve(std::u16string_view(u"\\\\srv2")).reach, network::Reach::Peer);
}

TEST_F(NetworkTest, PeersAreListedRepointedAndRemoved) {
  const NetworkMachine srv2("SRV2");
  const NetworkMachine other("SRV3");
  ASSERT_EQ(network::peers().size(), 2u);
  EXPECT_EQ(network::peers()[0].name, "SRV2");

  // Adding a name that is already there, in whatever case, points the existing peer at the new
  // root. That is why the count below stays at two.
  network::addPeer("srv2", other.root().string());
  EXPECT_EQ(network::resolve(std::string_view("SRV2")).root, other.root().string());
  EXPECT_EQ(network::peers().size(), 2u);

  EXPECT_TRUE(network::removePeer("Srv3"));
  // The peer went with the call above, so a second removal finds nothing and returns false rather
  // than throwing.
  EXPECT_FALSE(network::removePeer("SRV3"));
  EXPECT_EQ(network::resolve(std::string_view("SRV3")).reach, network::Reach::Unknown);
}

TEST_F(NetworkTest, AddingRefusesWhatCannotBeAPeer) {
  const TemporaryFolder empty;
  const NetworkMachine srv2("SRV2");
  struct Case {
    std::string name;
    std::string root;
  };
  // The first eight rows pair a usable root with a bad name: empty, sixteen characters long,
  // holding a dot, backslash or space, or already meaning this machine. The last three pair a good
  // name with a bad root: an empty folder, an absent one, and this machine's own.
  const Case cases[] = {
      {"", srv2.root().string()},
      {"SIXTEEN-CHARS-XX", srv2.root().string()},
      {"SRV2.corp", srv2.root().string()},
      {"A\\B", srv2.root().string()},
      {"A B", srv2.root().string()},
      {".", srv2.root().string()},
      {"PC01", srv2.root().string()},
      {"localhost", srv2.root().string()},
      {"SRV9", empty.path().string()},
      {"SRV9", (empty.path() / "absent").string()},
      {"SRV9", testMachine_.root().string()},
  };
  for (const auto& c : cases) EXPECT_THROW(network::addPeer(c.name, c.root), MachineError) << c.name << " " << c.root;
  // Only the peer made at the start is listed, so a refused add leaves nothing behind.
  EXPECT_EQ(network::peers().size(), 1u);
}

TEST_F(NetworkTest, APeerIsOpenedBesideThisMachine) {
  const NetworkMachine srv2("SRV2");
  const auto destination = network::resolve(std::string_view("SRV2"));
  const auto peer = network::openDestination(destination);
  EXPECT_EQ(peer->root(), srv2.root().string());
  // Opening a peer must not replace the current machine, on which the emulated calls go on
  // working.
  EXPECT_EQ(&kr::machine::Machine::current(), &testMachine_.machine());
  // A destination on this machine yields the very object already open, not a second one on the
  // same root.
  EXPECT_EQ(network::openDestination(network::resolve(std::string_view("."))).get(), &testMachine_.machine());
  EXPECT_THROW(network::openDestination({}), MachineError);
}

}  // namespace
