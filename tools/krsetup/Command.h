// The host's subcommands register here; `krsetup NAME …` runs one.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace krsetup {

using Arguments = std::vector<std::string>;

struct Command {
  std::string name;
  std::string summary;
  // The synopsis, then after a blank line the description that --help shows.
  std::string usage;
  std::function<int(const Arguments&)> run;
};

// The synopsis part of a command's usage, shown after a mistake.
std::string synopsis(const Command& command);

// A mistake in what the user typed; the host prints it with the command's usage.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct CommandRegistration {
  explicit CommandRegistration(Command command);
};

const std::vector<Command>& commands();

// Takes "--name VALUE" or "--name=VALUE" from args when args[i] is that option.
bool takeOption(const Arguments& args, std::size_t& i, const std::string& name, std::string& value);

// Opens the machine named by --machine, KR_MACHINE or the per-user default, and checks
// that it is whole.
void openMachine(const std::string& root);

// Refuses, with a clear message, to change a machine whose folder is read-only.
void requireWritableMachine();

}  // namespace krsetup
