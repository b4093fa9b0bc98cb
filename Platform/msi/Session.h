// The installer sessions of this process, as the host creates them for the actions.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "win32/Types.h"

namespace kr::msi {

// Property names are case-sensitive, as in Windows Installer.
using Properties = std::map<std::u16string, std::u16string, std::less<>>;

struct SessionEvents {
  // A property was added (old empty), changed or removed (new empty).
  std::function<void(const std::u16string& name, const std::u16string& oldValue, const std::u16string& newValue)>
      propertyChanged;
  // A line the custom-action kit logged.
  std::function<void(const std::string& line)> logLine;
};

KRAPI MSIHANDLE openSession(Properties properties, SessionEvents events = {});
KRAPI void closeSession(MSIHANDLE session);
KRAPI void setMode(MSIHANDLE session, int mode, bool on);
KRAPI Properties properties(MSIHANDLE session);
KRAPI std::optional<std::u16string> property(MSIHANDLE session, const std::u16string& name);
KRAPI void logLine(MSIHANDLE session, const std::string& line);

// Run-mode names as the host accepts them ("SCHEDULED", "ROLLBACK" …).
KRAPI std::optional<int> parseMode(const std::string& name);

}  // namespace kr::msi
