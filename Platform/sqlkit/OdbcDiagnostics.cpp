/*
 * Turns the diagnostic records of an ODBC handle into one SAException. odbcError walks the records
 * and passes each one's state and number through mapOdbcNativeError to find the code to report. It
 * must run before the handle is freed or used for another call, since both discard the records.
 */
#include "sqlkit/OdbcDiagnostics.h"

#include <vector>

namespace kr::sqlkit {

namespace {

// FreeTDS's own message numbers for the faults of a connection.
constexpr int kFreeTdsTimeout = 20003;           // server connection timed out
constexpr int kFreeTdsReadFailed = 20004;        // read from the server failed
constexpr int kFreeTdsWriteFailed = 20006;       // write to the server failed
constexpr int kFreeTdsUnexpectedEof = 20017;     // unexpected EOF from the server
constexpr int kFreeTdsConnectionFailed = 20002;  // server connection failed
constexpr int kFreeTdsUnableToConnect = 20009;   // server is unavailable or does not exist
constexpr int kFreeTdsLoginIncorrect = 20014;

}  // namespace

// The driver's number decides first, and the SQLSTATE counts only when that number is 0. So 20009
// gives 10061, 2627 stays 2627, 0 with "08S01" gives 10054, and 0 with an unlisted state gives 0.
int mapOdbcNativeError(const std::string& sqlState, int nativeError) {
  switch (nativeError) {
    case 18456:
    case kFreeTdsLoginIncorrect:
      return 18456;
    case kFreeTdsTimeout:
      return 258;
    case kFreeTdsReadFailed:
    case kFreeTdsWriteFailed:
    case kFreeTdsUnexpectedEof:
      return 10054;
    case kFreeTdsConnectionFailed:
    case kFreeTdsUnableToConnect:
      return 10061;
    default:
      break;
  }
  if (nativeError != 0) return nativeError;
  if (sqlState == "28000") return 18456;
  if (sqlState == "HYT00" || sqlState == "HYT01") return 258;
  if (sqlState == "08S01") return 10054;
  if (sqlState == "08001") return 10061;
  return 0;
}

SAException odbcError(SQLSMALLINT handleType, SQLHANDLE handle, const std::u16string& fallback) {
  std::vector<std::u16string> messages;
  int native = 0;
  bool causeFound = false;
  for (SQLSMALLINT record = 1;; ++record) {
    SQLWCHAR state[6] = {};
    SQLINTEGER nativeError = 0;
    SQLWCHAR text[1024] = {};
    SQLSMALLINT length = 0;
    const SQLRETURN rc = SQLGetDiagRecW(handleType, handle, record, state, &nativeError, text,
                                        static_cast<SQLSMALLINT>(std::size(text)), &length);
    if (!SQL_SUCCEEDED(rc)) break;
    messages.emplace_back(text, static_cast<std::size_t>(std::min<SQLSMALLINT>(length, std::size(text) - 1)));
    std::string narrowState;
    for (const SQLWCHAR c : state)
      if (c) narrowState += static_cast<char>(c);
    const int mapped = mapOdbcNativeError(narrowState, nativeError);
    // The first record with a nonzero code wins and later ones cannot replace it. If record 1 maps
    // to 0 and record 2 has 20009, the code is 10061 while the message is still record 1's text.
    if (!causeFound && (mapped != 0 || record == 1)) {
      native = mapped;
      causeFound = mapped != 0;
    }
  }
  // A handle without records still yields an exception, with code 0 and the caller's fallback
  // text.
  if (messages.empty()) return SAException(0, fallback);
  std::u16string message = messages.front();
  messages.erase(messages.begin());
  return SAException(native, message, messages);
}

}  // namespace kr::sqlkit
