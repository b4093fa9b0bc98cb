// krsetup: plays the installer for the custom-action library on an emulated machine,
// and inspects and prepares that machine.
#include <iomanip>
#include <iostream>

#include "Command.h"
#include "crt/Utf.h"
#include "machine/Machine.h"

namespace {

// The first argument that is not UTF-8 text, told by its place and, for NAME=VALUE, its
// name; the bytes themselves are not echoed, since a value may be a password.
std::string findNonUtf8Argument(const krsetup::Arguments& args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (kr::isValidUtf8(args[i])) continue;
    const std::string name = args[i].substr(0, args[i].find('='));
    const bool named = name.size() < args[i].size() && !name.empty() && kr::isValidUtf8(name);
    return "argument " + std::to_string(i + 1) + (named ? " (the value of " + name + ")" : "");
  }
  return {};
}

void printHelp() {
  std::cout << "usage: krsetup COMMAND [ARGS…]   (krsetup COMMAND --help for more)\n\ncommands:\n";
  for (const auto& command : krsetup::commands())
    std::cout << "  " << std::left << std::setw(10) << command.name << command.summary << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  const krsetup::Arguments args(argv + 1, argv + argc);
  if (const auto bad = findNonUtf8Argument(args); !bad.empty()) {
    std::cerr << "krsetup: " << bad << " is not valid UTF-8 text; give every argument in UTF-8\n";
    return 2;
  }
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    printHelp();
    return args.empty() ? 2 : 0;
  }
  for (const auto& command : krsetup::commands()) {
    if (command.name != args[0]) continue;
    const krsetup::Arguments rest(args.begin() + 1, args.end());
    if (!rest.empty() && (rest[0] == "--help" || rest[0] == "-h")) {
      std::cout << "usage: krsetup " << command.usage << "\n";
      return 0;
    }
    try {
      return command.run(rest);
    } catch (const krsetup::UsageError& e) {
      std::cerr << "krsetup " << command.name << ": " << e.what() << "\nusage: krsetup " << krsetup::synopsis(command)
                << "\n(krsetup " << command.name << " --help for more)\n";
      return 2;
    } catch (const std::exception& e) {
      std::cerr << "krsetup " << command.name << ": " << e.what() << "\n";
      return 1;
    }
  }
  std::cerr << "krsetup: unknown command '" << args[0] << "'\n";
  printHelp();
  return 2;
}
