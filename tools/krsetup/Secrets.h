#pragma once

#include <string>

namespace krsetup {

// Password properties ("KR_PASSWORD", "INSTALL_SERVICE_PASS" …) are never shown.
bool isSecretProperty(const std::string& name);
std::string shownValue(const std::string& name, const std::string& value);

}  // namespace krsetup
