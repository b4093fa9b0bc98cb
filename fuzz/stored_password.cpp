// Opening a stored password from any text, on a machine of its own: refuses what it
// cannot open and never reads or writes outside what it was given.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "FuzzInput.h"
#include "machine/Machine.h"
#include "system/StoredPassword.h"

namespace {

std::string machineFolder;

void removeMachine() {
  kr::machine::Machine::release();
  std::error_code ec;
  std::filesystem::remove_all(machineFolder, ec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string pattern = (std::filesystem::temp_directory_path() / "krfuzz-XXXXXX").string();
  if (!mkdtemp(pattern.data())) std::abort();
  machineFolder = pattern;
  kr::machine::Machine::init(machineFolder + "/machine");
  kr::machine::Machine::use(machineFolder + "/machine");
  std::atexit(removeMachine);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::u16string text = kr::fuzz::wideText(data, size);
  std::u16string password = u"unchanged";
  if (!UnprotectString(text, u"sa", password) && password != u"unchanged") __builtin_trap();
  return 0;
}
