// The diagnostics of an ODBC handle as the kit's exception, with the driver's error numbers
// made the native codes that SQL Server's own client gives.
#pragma once

#include <string>

#include "sqlkit/Odbc.h"
#include "sqlkit/SQLAPI.h"

namespace kr::sqlkit {

// Connection refused 10061, reset 10054, time-out 258, login failed 18456; any other
// diagnostic keeps the driver's number.
KRAPI int mapOdbcNativeError(const std::string& sqlState, int nativeError);

// The handle's diagnostic records: the first one's text is the message, the others are
// nested; the native code is the first one that names a cause.
SAException odbcError(SQLSMALLINT handleType, SQLHANDLE handle, const std::u16string& fallback);

}  // namespace kr::sqlkit
