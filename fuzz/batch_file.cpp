// The command line a silent installation's batch file carries, built from any choices
// (the input cut at zero bytes: a byte of feature flags, then the texts): either built
// with nothing that would end or split the batch file's line, or refused naming a property.
#include "FuzzInput.h"
#include "SilentInstallCommandLine.h"
#include "crt/Utf.h"

namespace {

std::u16string textAt(const std::vector<std::string>& parts, std::size_t index) {
  return index < parts.size() ? kr::fromUtf8(parts[index]) : std::u16string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t flags = data[0];
  const auto parts = kr::fuzz::zeroSeparated(data + 1, size - 1);
  SilentInstallChoices choices;
  choices.printClient = flags & 1;
  choices.tracking = flags & 2;
  choices.adminConsole = flags & 4;
  choices.sqlLogin = flags & 8;
  choices.setupPath = textAt(parts, 0);
  choices.server = textAt(parts, 1);
  choices.catalog = textAt(parts, 2);
  choices.account = textAt(parts, 3);
  choices.encryptedPassword = textAt(parts, 4);
  const SilentInstallCommandLine line = BuildSilentInstallCommandLine(choices);
  if (line.refusedProperty) return 0;
  if (line.text.find_first_of(std::u16string_view(u"\r\n\0", 3)) != std::u16string::npos) __builtin_trap();
  return 0;
}
