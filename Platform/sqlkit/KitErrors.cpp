/*
 * Builds SAException values and returns them for the caller to throw; the native code is the kit's
 * own, a SQL Server number or the one the caller hands in.
 */
#include "sqlkit/KitErrors.h"

#include "crt/Utf.h"

namespace kr::sqlkit {

SAException kitError(const std::u16string& message) { return SAException(kKitErrorCode, message); }

SAException unsupported(const std::u16string& what) {
  return SAException(kIncorrectSyntax, u"The embedded SQL Server instance does not run " + what + u".");
}

SAException clientFailure(const std::exception& failure) {
  return kitError(u"The SQL Server client failed: " + fromUtf8(failure.what()));
}

// Code 26 from "SQL Network Interfaces" with the message "Error Locating Server/Instance
// Specified" gives "SQL Network Interfaces: Error Locating Server/Instance Specified [26]."; the
// general advice goes in as a nested message.
SAException connectError(int nativeCode, const std::string& provider, const std::string& message) {
  const std::string text = provider + ": " + message + " [" + std::to_string(nativeCode) + "].";
  return SAException(nativeCode, fromUtf8(text),
                     {u"A network-related or instance-specific error has occurred while establishing a connection to "
                      u"SQL Server. Server is not found or not accessible. Check if instance name is correct and if "
                      u"SQL Server is configured to allow remote connections."});
}

}  // namespace kr::sqlkit
