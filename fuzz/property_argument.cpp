// A NAME=VALUE argument of krsetup run, any bytes: a property, or a usage error.
#include "Command.h"
#include "FuzzInput.h"
#include "PropertyArgument.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kr::msi::Properties properties;
  try {
    krsetup::addPropertyArgument(properties, std::string(reinterpret_cast<const char*>(data), size));
  } catch (const krsetup::UsageError&) {
    if (!properties.empty()) __builtin_trap();
    return 0;
  }
  if (properties.size() != 1) __builtin_trap();
  return 0;
}
