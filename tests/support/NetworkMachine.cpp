/*
 * Builds a second machine in its own folder and enters it in the current machine's network, so a
 * current machine must exist first.
 */
#include "support/NetworkMachine.h"

#include "machine/Network.h"
#include "machine/RegistryStore.h"
#include "win32/SystemInfo.h"

namespace kr::test {

NetworkMachine::NetworkMachine(const std::string& name) {
  machine::Machine::init(root().string());
  const auto peer = open();
  machine::registry::setString(peer->db(), machine::registry::Root::LocalMachine, machine::kComputerNameKey,
                               "ComputerName", name);
  peer->setFact("clock.virtual_now_ms", std::to_string(kTestEpochMs));
  // The machine appears to have started one hour (3,600,000 ms) before its present time.
  peer->setFact("clock.virtual_boot_ms", std::to_string(kTestEpochMs - 3'600'000));
  peer->setFact("clock.mode", "virtual");
  machine::network::addPeer(name, root().string());
}

std::shared_ptr<machine::Machine> NetworkMachine::open() const { return machine::Machine::openPeer(root().string()); }

}  // namespace kr::test
