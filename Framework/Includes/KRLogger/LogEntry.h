// One entry handed to a POCO logger, stamped with the machine's clock.
#pragma once

#include <string>

namespace Poco {
class Logger;
}

// Writes text at priority when the logger's level admits it and it has a channel.
// Failures of the log file (cannot be opened, cannot be written) end here: the entry is
// lost and the caller carries on.
void WriteLogEntry(Poco::Logger& logger, const std::string& text, int priority);
