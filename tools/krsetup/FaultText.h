// How the host shows an armed fault point.
#pragma once

#include <string>

#include "machine/Faults.h"

namespace krsetup {

// "NAME -> CODE (until cleared)" or "… (N more)"; a code beyond 16 bits also in hex.
std::string describeFault(const kr::machine::Fault& fault);

}  // namespace krsetup
