// `krsetup network`: adding, listing and removing the machines this machine reaches, as a
// user types it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "HostProcess.h"

namespace {

using kr::test::HostTest;
using ::testing::HasSubstr;

class NetworkCommandTest : public HostTest {
 protected:
  // Makes a real machine folder below the test's home folder, since `network add` refuses a folder
  // that is not a machine. The returned path is the text the tests expect in the listing.
  std::string makeMachine(const std::string& folder) {
    const std::string root = (home() / folder).string();
    const auto made = krsetup({"machine", "init", root});
    EXPECT_EQ(made.status, 0) << made.err;
    return root;
  }
};

TEST_F(NetworkCommandTest, MachinesAreAddedListedAndRemoved) {
  setComputerName("PC01");
  const std::string srv2 = makeMachine("srv2");
  const std::string srv3 = makeMachine("srv3");
  EXPECT_EQ(krsetup({"network", "list"}).out, "no other machine is on the network\n");

  const auto added = krsetup({"network", "add", "SRV2", srv2});
  EXPECT_EQ(added.status, 0) << added.err;
  EXPECT_EQ(added.out, "SRV2 -> " + srv2 + "\n");
  EXPECT_EQ(krsetup({"network", "add", "SRV3", srv3}).status, 0);
  EXPECT_EQ(krsetup({"network", "list"}).out, "SRV2 -> " + srv2 + "\nSRV3 -> " + srv3 + "\n");

  // Added as SRV2 and removed as srv2: the name is matched without regard to case, and the reply
  // repeats it as typed.
  const auto removed = krsetup({"network", "remove", "srv2"});
  EXPECT_EQ(removed.status, 0) << removed.err;
  EXPECT_EQ(removed.out, "removed srv2\n");
  EXPECT_EQ(krsetup({"network", "list"}).out, "SRV3 -> " + srv3 + "\n");
}

TEST_F(NetworkCommandTest, MistakesAreRefusedWithTheirReason) {
  setComputerName("PC01");
  const std::string srv2 = makeMachine("srv2");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  // Exit code 2 stands for a command line that is malformed, 1 for a well-formed request that is
  // turned down. For SRV9 the folder does exist, but it merely holds the machine srv2 and is not
  // one itself.
  const Case cases[] = {
      {{"network"}, 2, "name what to do"},
      {{"network", "join"}, 2, "unknown network command 'join'"},
      {{"network", "add", "SRV2"}, 2, "network add takes NAME DIR"},
      {{"network", "add", "SRV2", srv2, "--fast"}, 2, "unknown option --fast"},
      {{"network", "add", "PC01", srv2}, 1, "'PC01' is this machine's own name"},
      {{"network", "add", "SRV.2", srv2}, 1, "'SRV.2' is not a computer name"},
      {{"network", "add", "SRV9", home().string()}, 1, "is not a machine"},
      {{"network", "remove", "SRV9"}, 1, "no machine 'SRV9' is on the network"},
      {{"network", "list", "SRV2"}, 2, "network list takes no operands"},
  };
  for (const auto& c : cases) {
    const auto result = krsetup(c.args);
    // The last argument is shown on failure to tell which case it was.
    EXPECT_EQ(result.status, c.status) << c.args.back();
    EXPECT_THAT(result.err, HasSubstr(c.message)) << c.args.back();
  }
  // None of the refused additions may leave an entry behind.
  EXPECT_EQ(krsetup({"network", "list"}).out, "no other machine is on the network\n");
}

}  // namespace
