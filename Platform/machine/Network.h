// The network of emulated machines: other computer names that this machine reaches, each
// the folder of another machine. The Service Control Manager, named pipes and SQL Server
// names look a computer name up here.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "machine/Machine.h"

namespace kr::machine::network {

struct Peer {
  std::string name;  // the computer name the network knows it by
  std::string root;  // the peer's machine folder
};

enum class Reach {
  ThisMachine,  // empty, ".", "localhost", or this machine's own NetBIOS or DNS name
  Peer,         // a machine of the network
  Unknown,      // no machine answers to the name
};

struct Destination {
  Reach reach = Reach::Unknown;
  std::string root;  // the machine folder that answers; empty when Unknown
};

// Where a computer name (UTF-8 or UTF-16; leading backslashes are dropped) leads from the
// current machine.
KRAPI Destination resolve(std::string_view computerName);
KRAPI Destination resolve(std::u16string_view computerName);

// Opens the machine a destination names: the current machine is shared, a peer is opened
// anew. Throws MachineError when the peer's folder is no longer a machine.
KRAPI std::shared_ptr<Machine> openDestination(const Destination& destination);

// Adds a peer, or points an existing name at another folder. Throws MachineError when the
// name is not a computer name, is this machine's, or the folder holds no machine.
KRAPI void addPeer(const std::string& name, const std::string& root);
// False when no peer has the name.
KRAPI bool removePeer(const std::string& name);
KRAPI std::vector<Peer> peers();

}  // namespace kr::machine::network
