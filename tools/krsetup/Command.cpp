/*
 * Keeps the list of subcommands and the helpers they share. Registration objects fill the list at
 * start-up through their constructor, and commands() hands it out for reading. A subcommand then
 * uses takeOption() on its arguments, openMachine() before it touches any state, and
 * requireWritableMachine() before a change.
 */
#include "Command.h"

#include "MachineCheck.h"
#include "machine/Machine.h"

namespace krsetup {

namespace {
// A function-local static is built on first use, so registrations in other source files can add to
// it whatever order static initialisation takes.
std::vector<Command>& registry() {
  static std::vector<Command> all;
  return all;
}
}  // namespace

CommandRegistration::CommandRegistration(Command command) { registry().push_back(std::move(command)); }

const std::vector<Command>& commands() { return registry(); }

// Without a blank line find() gives npos, and the whole usage text is returned.
std::string synopsis(const Command& command) { return command.usage.substr(0, command.usage.find("\n\n")); }

bool takeOption(const Arguments& args, std::size_t& i, const std::string& name, std::string& value) {
  const std::string& arg = args[i];
  if (arg == name) {
    if (i + 1 >= args.size()) throw UsageError(name + " needs a value");
    value = args[++i];
    return true;
  }
  if (arg.rfind(name + "=", 0) == 0) {
    value = arg.substr(name.size() + 1);
    return true;
  }
  return false;
}

void openMachine(const std::string& root) {
  if (!root.empty()) kr::machine::Machine::use(root);
  verifyMachineState(kr::machine::Machine::current());
}

void requireWritableMachine() {
  const auto& machine = kr::machine::Machine::current();
  if (machine.readOnly())
    throw std::runtime_error("ERROR: Access is denied. The machine folder " + machine.root() +
                             " is read-only: it can be shown and queried but not changed.");
}

}  // namespace krsetup
