// krsetup: plays the installer for the custom-action library on an emulated machine,
// and inspects and prepares that machine.
#include <iostream>

#include "Command.h"
#include "machine/Machine.h"

namespace {

void printHelp() {
  std::cout << "usage: krsetup COMMAND [ARGS…]   (krsetup COMMAND --help for more)\n\ncommands:\n";
  for (const auto& command : krsetup::commands()) std::cout << "  " << command.name << "\t" << command.summary << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  const krsetup::Arguments args(argv + 1, argv + argc);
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
      std::cerr << "krsetup " << command.name << ": " << e.what() << "\nusage: krsetup " << command.usage << "\n";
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
