/*
 * Picks a pair of formats by protocol and fills in the server, the instance if there is one, and
 * the database.
 */
#include "database/ConnectionString.h"

#include "crt/WideFormat.h"

namespace Database {

namespace {

struct ConnectionStringForms {
  const char16_t* withInstance;     // server, instance, database
  const char16_t* withoutInstance;  // server, database
};

ConnectionStringForms FormsFor(ConnectionProtocol protocol) {
  switch (protocol) {
    case ConnectionProtocolNamedPipes:
      // Server SRV, instance INST and database DB give np:\\SRV\pipe\MSSQL$INST\sql\query@DB, and
      // without an instance np:\\SRV\pipe\sql\query@DB.
      return {u"np:\\\\%s\\pipe\\MSSQL$%s\\sql\\query@%s", u"np:\\\\%s\\pipe\\sql\\query@%s"};
    case ConnectionProtocolTcpIp:
      return {u"tcp:%s\\%s@%s", u"tcp:%s@%s"};
    case ConnectionProtocolSharedMemory:
      return {u"lpc:%s\\%s@%s", u"lpc:%s@%s"};
    default:
      return {u"%s\\%s@%s", u"%s@%s"};
  }
}

}  // namespace

std::u16string BuildConnectionString(ConnectionProtocol protocol, const std::u16string& server,
                                     const std::u16string& instance, const std::u16string& database) {
  const auto forms = FormsFor(protocol);
  // The two forms take two and three arguments, so a changed format needs its argument list
  // changed with it.
  if (instance.empty()) return kr::formatWide(forms.withoutInstance, server.c_str(), database.c_str());
  return kr::formatWide(forms.withInstance, server.c_str(), instance.c_str(), database.c_str());
}

}  // namespace Database
