/*
 * Masks password values before they are shown; a case-blind search for PASS in the property's name
 * decides which ones.
 */
#include "Secrets.h"

#include <algorithm>
#include <cctype>

namespace krsetup {

bool isSecretProperty(const std::string& name) {
  std::string upper = name;
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  return upper.find("PASS") != std::string::npos;
}

std::string shownValue(const std::string& name, const std::string& value) {
  // An empty secret stays visibly empty, and the fixed ten asterisks hide a set one's length.
  return isSecretProperty(name) && !value.empty() ? "**********" : value;
}

}  // namespace krsetup
