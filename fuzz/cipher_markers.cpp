// A stored value of a silent installation's command line, any text: its marker read and
// the value opened in each form, or refused.
#include "FuzzInput.h"
#include "FuzzMachine.h"
#include "system/ValueCipher.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kr::fuzz::useTemporaryMachine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::u16string text = kr::fuzz::wideText(data, size);
  std::u16string value = text;
  const int form = ParseEncryptionMarker(value);
  if (form < kUnmarkedValue || form > kDatabaseBoundValue || value.size() > text.size()) __builtin_trap();
  std::u16string plain;
  const bool opened = DecryptStoredValue(text, "admin.dbhost.tallyvane", u"dbhost", plain, ValueSalts{});
  if (opened == plain.empty()) __builtin_trap();
  return 0;
}
