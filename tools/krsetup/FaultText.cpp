/*
 * Builds one line for an armed fault; negative codes and codes above 0xFFFF get their low 32 bits
 * in hex as well, so -1 reads "-1 (0xFFFFFFFF)".
 */
#include "FaultText.h"

#include <cstdio>

namespace krsetup {

std::string describeFault(const kr::machine::Fault& fault) {
  std::string code = std::to_string(fault.code);
  if (fault.code < 0 || fault.code > 0xFFFF) {
    char hex[24];
    std::snprintf(hex, sizeof hex, " (0x%08llX)", static_cast<unsigned long long>(fault.code) & 0xFFFFFFFFull);
    code += hex;
  }
  const std::string times = fault.remaining < 0 ? "until cleared" : std::to_string(fault.remaining) + " more";
  return fault.name + " -> " + code + " (" + times + ")";
}

}  // namespace krsetup
