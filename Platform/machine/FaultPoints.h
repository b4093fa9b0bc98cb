// The fault points that the stand-ins check, so that a misspelt name can be refused
// instead of arming a point that nothing ever takes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "win32/Types.h"

namespace kr::machine {

// Every fault point name, in the spelling its stand-in uses, sorted.
KRAPI const std::vector<std::string>& knownFaultPoints();

// The known point that name names (compared without case), in its own spelling.
KRAPI std::optional<std::string> knownFaultPoint(const std::string& name);

}  // namespace kr::machine
