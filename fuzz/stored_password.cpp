// Opening a stored password from any text, on a machine of its own: refuses what it
// cannot open and never reads or writes outside what it was given.
#include "FuzzInput.h"
#include "FuzzMachine.h"
#include "system/StoredPassword.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kr::fuzz::useTemporaryMachine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::u16string text = kr::fuzz::wideText(data, size);
  std::u16string password = u"unchanged";
  if (!UnprotectString(text, u"sa", password) && password != u"unchanged") __builtin_trap();
  return 0;
}
