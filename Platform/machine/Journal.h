// What the stand-ins did on the machine (registry writes, message boxes …), reported to
// whoever listens: the host prints it per action.
#pragma once

#include <functional>
#include <string>

#include "win32/Types.h"

namespace kr::machine {

using JournalListener = std::function<void(const std::string& kind, const std::string& text)>;

KRAPI void setJournalListener(JournalListener listener);
KRAPI void journal(const std::string& kind, const std::string& text);

}  // namespace kr::machine
