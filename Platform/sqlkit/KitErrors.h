// The exceptions the kit raises itself, and the native codes it uses.
#pragma once

#include <exception>
#include <string>

#include "sqlkit/SQLAPI.h"

namespace kr::sqlkit {

// Native code of errors the kit finds itself (no server involved).
inline constexpr int kKitErrorCode = -1;
// SQL Server's error numbers that the kit produces.
inline constexpr int kLoginFailed = 18456;
inline constexpr int kCannotOpenDatabase = 4060;
inline constexpr int kIncorrectSyntax = 102;
inline constexpr int kInvalidObjectName = 208;
inline constexpr int kInvalidColumnName = 207;
inline constexpr int kMustDeclareVariable = 137;
inline constexpr int kConstraintConflict = 547;
inline constexpr int kDuplicateKey = 2627;
inline constexpr int kCannotInsertNull = 515;
inline constexpr int kDatabaseReadOnly = 3906;
inline constexpr int kDatabaseExists = 1801;
inline constexpr int kGeneralError = 50000;

SAException kitError(const std::u16string& message);
SAException clientFailure(const std::exception& failure);

// Runs a client operation; a failure of the machine beneath it (its state store, memory)
// comes out as the kit's own error, so that callers only ever meet SAException.
template <typename Operation>
decltype(auto) asKitError(Operation&& operation) {
  try {
    return operation();
  } catch (const SAException&) {
    throw;
  } catch (const std::exception& failure) {
    throw clientFailure(failure);
  }
}
// A network or server error: "[SQL Server client] <provider>: <message>" with the text
// that the client adds for a failed connection.
SAException connectError(int nativeCode, const std::string& provider, const std::string& message);

}  // namespace kr::sqlkit
