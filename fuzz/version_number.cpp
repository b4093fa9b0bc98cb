// A version number read from any text: the parts read keep an order in which no version
// comes before itself, and reading the same text again gives the same version.
#include "FuzzInput.h"
#include "system/VersionNumber.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::u16string text = kr::fuzz::wideText(data, size);
  const CVersionNumber version(text);
  CVersionNumber again;
  const bool whole = again.Parse(text);
  if (version < version || version < again || again < version) __builtin_trap();
  if (whole && CVersionNumber(text + u".9") < version) __builtin_trap();
  return 0;
}
