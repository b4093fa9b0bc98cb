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
  std::string usage;
  std::function<int(const Arguments&)> run;
};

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

// Opens the machine named by --machine, KR_MACHINE or the per-user default.
void openMachine(const std::string& root);

}  // namespace krsetup
