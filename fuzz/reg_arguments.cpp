// A krsetup reg command line of any texts (the input cut at zero bytes): a request, or a
// syntax error.
#include "FuzzInput.h"
#include "RegRequest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    krsetup::reg::parseRequest(kr::fuzz::zeroSeparated(data, size));
  } catch (const krsetup::reg::SyntaxError&) {
  }
  return 0;
}
