// krsetup machine: create, describe and configure an emulated machine.
#include <iostream>

#include "Command.h"
#include "machine/Faults.h"
#include "machine/Machine.h"
#include "machine/MachineModule.h"
#include "machine/RegistryStore.h"
#include "win32/SystemInfo.h"

namespace krsetup {

namespace {

using kr::machine::Machine;

std::string machineArgument(const Arguments& args, std::size_t at) {
  return args.size() > at ? args[at] : Machine::defaultRoot();
}

int init(const Arguments& args) {
  const std::string root = machineArgument(args, 1);
  Machine::init(root);
  std::cout << "created machine " << root << "\n";
  return 0;
}

int show(const Arguments& args) {
  openMachine(args.size() > 1 ? args[1] : "");
  auto& machine = Machine::current();
  auto& db = machine.db();
  using kr::machine::registry::Root;
  const auto hklm = [&](const char* key, const char* value) {
    return kr::machine::registry::getString(db, Root::LocalMachine, key, value);
  };
  std::cout << "machine        " << machine.root() << (machine.readOnly() ? "  (read-only)" : "") << "\n"
            << "computer name  " << hklm(kr::machine::kComputerNameKey, "ComputerName") << "\n";
  const std::string domain = hklm(kr::machine::kTcpipParametersKey, "Domain");
  std::cout << "dns domain     " << (domain.empty() ? "(none)" : domain) << "\n"
            << "windows        " << hklm("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "ProductName") << " ("
            << hklm("SYSTEM\\CurrentControlSet\\Control\\ProductOptions", "ProductType") << ")\n";
  std::cout << "facts\n";
  for (const auto& [name, value] : machine.facts())
    if (name.rfind("clock.virtual", 0) != 0) std::cout << "  " << name << " = " << value << "\n";
  for (const auto& fault : kr::machine::listFaults())
    std::cout << "fault          " << fault.name << " -> " << fault.code
              << (fault.remaining < 0 ? " (until cleared)" : " (" + std::to_string(fault.remaining) + " more)") << "\n";
  return 0;
}

int set(const Arguments& args) {
  if (args.size() < 3) throw UsageError("machine set NAME VALUE [DIR]");
  openMachine(args.size() > 3 ? args[3] : "");
  Machine::current().setFact(args[1], args[2]);
  return 0;
}

int machineCommand(const Arguments& args) {
  if (args.empty()) throw UsageError("name what to do: init, show or set");
  if (args[0] == "init") return init(args);
  if (args[0] == "show") return show(args);
  if (args[0] == "set") return set(args);
  throw UsageError("unknown machine command '" + args[0] + "'");
}

const CommandRegistration registration{{
    "machine",
    "create or describe an emulated machine",
    "machine init [DIR] | machine show [DIR] | machine set NAME VALUE [DIR]\n\n"
    "init creates a machine with the default profile (a 64-bit Windows Server, the\n"
    "installer as a 32-bit elevated process); show describes it; set changes a machine\n"
    "fact such as process.wow64, process.elevated, process.image, process.file_version,\n"
    "time.zone (a TZ text) or locale.short_date. DIR defaults to KR_MACHINE or the\n"
    "per-user machine.",
    machineCommand,
}};

}  // namespace

}  // namespace krsetup
