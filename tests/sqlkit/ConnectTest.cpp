#include <gtest/gtest.h>

#include "SqlKitFixture.h"
#include "crt/Utf.h"

namespace kr::test {
namespace {

class ConnectTest : public SqlKitTest {};

TEST_F(ConnectTest, EveryFormOfConnectionStringReachesTheLocalInstance) {
  const char16_t* forms[] = {
      u"np:\\\\PC01\\pipe\\MSSQL$KRV\\sql\\query@KRV",
      u"tcp:PC01\\KRV@KRV",
      u"lpc:PC01\\KRV@KRV",
      u"PC01\\KRV@KRV",
      u"tcp:pc01,1433@KRV",
      u"(local)\\krv@krv",
      u"localhost\\KRV@KRV",
      u".\\KRV@KRV",
  };
  for (const char16_t* form : forms) {
    SCOPED_TRACE(toUtf8(form));
    auto connection = connect(form);
    EXPECT_TRUE(connection->isConnected());
  }
}

}  // namespace
}  // namespace kr::test
