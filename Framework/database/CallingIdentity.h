// The Windows identity under which the calling thread runs (its impersonated account
// while it impersonates one), as "DOMAIN\user".
#pragma once

#include <string>

namespace Database {

std::u16string CallingWindowsIdentity();

}  // namespace Database
