// The texts of a krsetup reg command line, any bytes, zero-separated: key, type, data.
#include "FuzzInput.h"
#include "machine/RegistryStore.h"
#include "win32/RegistryFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = kr::fuzz::zeroSeparated(data, size);
  const std::string& key = parts[0];
  const auto separator = key.find('\\');
  kr::machine::registry::parseRoot(key.substr(0, separator));
  if (separator != std::string::npos) kr::machine::registry::splitPath(key.substr(separator + 1));
  const std::string type = parts.size() > 1 ? parts[1] : "REG_SZ";
  const std::string text = parts.size() > 2 ? parts[2] : "";
  if (const auto parsed = kr::win32::parseRegistryType(type)) {
    if (const auto bytes = kr::win32::parseRegistryData(*parsed, text)) kr::win32::formatRegistryValue(*parsed, *bytes);
  }
  return 0;
}
