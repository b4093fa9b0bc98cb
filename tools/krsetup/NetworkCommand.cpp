// krsetup network: the other machines this machine reaches by computer name, each an
// emulated machine in its own folder.
#include <iostream>

#include "Command.h"
#include "machine/Network.h"

namespace krsetup {

namespace {

namespace network = kr::machine::network;

// The command line split up but not yet judged: each verb counts its own operands, because add
// takes two, remove one and list none.
struct NetworkArguments {
  std::string verb;
  std::vector<std::string> operands;
  std::string machine;
};

NetworkArguments parseNetworkArguments(const Arguments& args) {
  // Must precede the read of args[0] below.
  if (args.empty()) throw UsageError("name what to do: add, remove or list");
  NetworkArguments parsed{args[0], {}, {}};
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (takeOption(args, i, "--machine", parsed.machine)) continue;
    if (args[i].rfind("--", 0) == 0) throw UsageError("unknown option " + args[i]);
    parsed.operands.push_back(args[i]);
  }
  return parsed;
}

int add(const NetworkArguments& parsed) {
  if (parsed.operands.size() != 2) throw UsageError("network add takes NAME DIR");
  // The operand count is checked before this, so a mistyped command is reported as such even on a
  // read-only machine.
  requireWritableMachine();
  network::addPeer(parsed.operands[0], parsed.operands[1]);
  // Prints the folder that the name now resolves to, not the operand as typed, so the user sees
  // where the name really leads.
  std::cout << parsed.operands[0] << " -> " << network::resolve(std::string_view(parsed.operands[0])).root << "\n";
  return 0;
}

int remove(const NetworkArguments& parsed) {
  if (parsed.operands.size() != 1) throw UsageError("network remove takes NAME");
  requireWritableMachine();
  // A false result means that the name was not there; it goes to the error stream with status 1,
  // so scripts can tell it from a removal.
  if (network::removePeer(parsed.operands[0])) {
    std::cout << "removed " << parsed.operands[0] << "\n";
    return 0;
  }
  std::cerr << "krsetup network: no machine '" << parsed.operands[0] << "' is on the network\n";
  return 1;
}

int list(const NetworkArguments& parsed) {
  if (!parsed.operands.empty()) throw UsageError("network list takes no operands");
  const auto peers = network::peers();
  // An empty network is no error: the loop below prints nothing and the status stays 0. Listing
  // changes nothing, so a writable machine is not asked for.
  if (peers.empty()) std::cout << "no other machine is on the network\n";
  for (const auto& peer : peers) std::cout << peer.name << " -> " << peer.root << "\n";
  return 0;
}

int networkCommand(const Arguments& args) {
  const NetworkArguments parsed = parseNetworkArguments(args);
  // Refuses an unknown verb before any machine is opened. It also makes the last return below sure
  // to mean list, so a new verb has to be added in both places.
  if (parsed.verb != "add" && parsed.verb != "remove" && parsed.verb != "list")
    throw UsageError("unknown network command '" + parsed.verb + "'");
  openMachine(parsed.machine);
  if (parsed.verb == "add") return add(parsed);
  if (parsed.verb == "remove") return remove(parsed);
  return list(parsed);
}

const CommandRegistration registration{{
    "network",
    "the other machines this machine reaches by name",
    "network add NAME DIR [--machine DIR]\n"
    "       krsetup network remove NAME [--machine DIR]\n"
    "       krsetup network list [--machine DIR]\n\n"
    "add makes the machine in DIR (made with 'krsetup machine init') answer to the computer\n"
    "name NAME from this machine: its Service Control Manager (OpenSCManagerW), its pipes\n"
    "(\\\\NAME\\pipe\\...) and its SQL Server instances (NAME\\INSTANCE). An existing NAME is\n"
    "pointed at DIR instead. remove takes NAME off the network; list shows every name.\n"
    "A name that is not on the network is unreachable, as a computer that is off is on\n"
    "Windows. This machine answers to \".\", \"localhost\" and its own computer names.",
    networkCommand,
}};

}  // namespace

}  // namespace krsetup
