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
inline constexpr int kUnknownFunction = 195;
inline constexpr int kAssignmentWithRetrieval = 141;
inline constexpr int kIncompatibleTypes = 402;
inline constexpr int kNegativeTop = 1014;
inline constexpr int kTopNotInteger = 1060;
inline constexpr int kDateConversionFailed = 241;
inline constexpr int kConversionFailed = 245;
inline constexpr int kConversionOverflow = 248;
inline constexpr int kFloatConversionFailed = 8114;
inline constexpr int kArithmeticOverflow = 8115;
inline constexpr int kInvalidOperand = 8117;
inline constexpr int kDivideByZero = 8134;
inline constexpr int kStringTruncated = 8152;
inline constexpr int kGuidConversionFailed = 8169;

SAException kitError(const std::u16string& message);
// The error of a construct that the embedded instances do not run.
SAException unsupported(const std::u16string& what);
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
