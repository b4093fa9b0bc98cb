// Sessions with a real SQL Server through ODBC (unixODBC with FreeTDS's driver), and the
// pieces that make them safe and comparable with the embedded instances: quoted connection
// attributes, an explicit login time-out, and the driver's errors as SQL Server's client
// reports them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sqlkit/Instances.h"
#include "sqlkit/ServerAddress.h"
#include "sqlkit/Session.h"

namespace kr::sqlkit {

inline constexpr int kLoginTimeoutSeconds = 15;
// The native code of a protocol that this client does not offer (Windows' ERROR_NOT_SUPPORTED).
inline constexpr int kProtocolNotAvailable = 50;

// NAME={value}, with any '}' in the value doubled, so that no value can end the braces
// and add attributes of its own.
KRAPI std::string odbcAttribute(const std::string& name, const std::string& value);

// The connection string for a server routed to SQL Server over TCP/IP; throws SAException
// for named pipes and shared memory, which are not available here.
KRAPI std::string sqlServerConnectionString(const OdbcRoute& route, const ServerAddress& address,
                                            const LoginCredentials& login);

KRAPI std::unique_ptr<Session> openOdbc(const OdbcRoute& route, const ServerAddress& address,
                                        const LoginCredentials& login);
// A session for a complete ODBC connection string.
KRAPI std::unique_ptr<Session> openOdbcConnectionString(const std::string& connectionString,
                                                        int loginTimeoutSeconds = kLoginTimeoutSeconds);

}  // namespace kr::sqlkit
