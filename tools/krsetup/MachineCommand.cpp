// krsetup machine: create, describe and configure an emulated machine.
#include <iostream>

#include "Command.h"
#include "FaultText.h"
#include "ProductLogFile.h"
#include "machine/Clock.h"
#include "machine/Faults.h"
#include "machine/Machine.h"
#include "machine/MachineModule.h"
#include "machine/RegistryStore.h"
#include "win32/SystemInfo.h"

namespace krsetup {

namespace {

using kr::machine::Machine;

// One parsed command line. An empty machine means that no folder was given; init then takes the
// default root itself, while show and set hand the empty text to openMachine.
struct MachineArguments {
  std::string verb;
  std::vector<std::string> operands;
  std::string machine;
};

// The operands and the machine folder, given as --machine DIR or as the last operand.
MachineArguments parseMachineArguments(const Arguments& args, std::size_t folderOperand) {
  MachineArguments parsed{args[0], {}, {}};
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (takeOption(args, i, "--machine", parsed.machine)) continue;
    // Checked for operands as well, so a NAME or VALUE that begins with two dashes is refused as
    // an unknown option.
    if (args[i].rfind("--", 0) == 0) throw UsageError("unknown option " + args[i]);
    parsed.operands.push_back(args[i]);
  }
  // folderOperand is both the number of operands the verb needs and the index at which a folder
  // may follow. For set it is 2, so "set NAME VALUE DIR" has three operands and the last becomes
  // the folder. A fourth operand, or a third beside --machine, is an error.
  if (parsed.operands.size() > folderOperand) {
    if (!parsed.machine.empty() || parsed.operands.size() > folderOperand + 1)
      throw UsageError("too many operands for machine " + parsed.verb);
    parsed.machine = parsed.operands.back();
    parsed.operands.pop_back();
  }
  // Runs once the folder is taken off, so the count must now match exactly. This is what lets
  // set() read operands 0 and 1 without a check.
  if (parsed.operands.size() != folderOperand) throw UsageError("too few operands for machine " + parsed.verb);
  return parsed;
}

// The one verb here that does not open a machine first, as it makes the folder's machine.
int init(const MachineArguments& args) {
  const std::string root = args.machine.empty() ? Machine::defaultRoot() : args.machine;
  Machine::init(root);
  std::cout << "created machine " << root << "\n";
  return 0;
}

int show(const MachineArguments& args) {
  // Must come first: Machine::current() below refers to the machine opened here.
  openMachine(args.machine);
  auto& machine = Machine::current();
  auto& db = machine.db();
  using kr::machine::registry::Root;
  // Reads a string under HKEY_LOCAL_MACHINE of this machine; db is captured by reference and
  // outlives the lambda's uses.
  const auto hklm = [&](const char* key, const char* value) {
    return kr::machine::registry::getString(db, Root::LocalMachine, key, value);
  };
  std::cout << "machine        " << machine.root() << (machine.readOnly() ? "  (read-only)" : "") << "\n"
            << "computer name  " << hklm(kr::machine::kComputerNameKey, "ComputerName") << "\n";
  const std::string domain = hklm(kr::machine::kTcpipParametersKey, "Domain");
  std::cout << "dns domain     " << (domain.empty() ? "(none)" : domain) << "\n"
            << "windows        " << hklm("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "ProductName") << " ("
            << hklm("SYSTEM\\CurrentControlSet\\Control\\ProductOptions", "ProductType") << ")\n";
  std::cout << "product log    " << describeProductLogFile() << "\n";
  std::cout << "facts\n";
  // Facts whose names start with "clock.virtual" are left out of the list; others, clock.mode
  // among them, are shown.
  for (const auto& [name, value] : machine.facts())
    if (name.rfind("clock.virtual", 0) != 0) std::cout << "  " << name << " = " << value << "\n";
  for (const auto& fault : kr::machine::listFaults()) std::cout << "fault          " << describeFault(fault) << "\n";
  return 0;
}

int set(const MachineArguments& args) {
  openMachine(args.machine);
  // Comes after opening, since it concerns the current machine, and before either branch below
  // changes anything.
  requireWritableMachine();
  const std::string& name = args.operands[0];
  const std::string& value = args.operands[1];
  // A clock that turns virtual goes on from the real time, so that sleeps move it and
  // what was started on the real clock carries on; one that is virtual already keeps its time.
  if (name == "clock.mode" && value == "virtual" && !kr::machine::clockIsVirtual())
    kr::machine::useVirtualClock(kr::machine::nowMilliseconds());
  else
    Machine::current().setFact(name, value);
  return 0;
}

int machineCommand(const Arguments& args) {
  if (args.empty()) throw UsageError("name what to do: init, show or set");
  // The number is how many operands the verb needs before the optional folder. args[0] is known to
  // exist from the check above, and parseMachineArguments relies on that too.
  if (args[0] == "init") return init(parseMachineArguments(args, 0));
  if (args[0] == "show") return show(parseMachineArguments(args, 0));
  if (args[0] == "set") return set(parseMachineArguments(args, 2));
  throw UsageError("unknown machine command '" + args[0] + "'");
}

// Ties the command word, its summary and its usage text to machineCommand. A new verb needs a
// branch in machineCommand and its own lines in this text.
const CommandRegistration registration{{
    "machine",
    "create or describe an emulated machine",
    "machine init [DIR | --machine DIR]\n"
    "       krsetup machine show [DIR | --machine DIR]\n"
    "       krsetup machine set NAME VALUE [DIR | --machine DIR]\n\n"
    "init creates a machine with the default profile (a 64-bit Windows Server, the\n"
    "installer as a 32-bit elevated process); show describes it; set changes a machine\n"
    "fact such as process.wow64, process.elevated, process.image, process.file_version,\n"
    "process.account (the account the process runs as, e.g. NT AUTHORITY\\SYSTEM),\n"
    "time.zone (a TZ text), locale.short_date or locale.language (a decimal language id,\n"
    "1033 by default), or clock.mode (virtual: the clock goes on from now only as the\n"
    "process sleeps; real). DIR defaults to KR_MACHINE or the per-user machine.",
    machineCommand,
}};

}  // namespace

}  // namespace krsetup
