/*
 * Checks the connection string built for each protocol value, with a named instance and without
 * one. The cases are a plain table of protocol, instance and expected text.
 */
#include <gtest/gtest.h>

#include "database/ConnectionString.h"

namespace {

struct ConnectionStringCase {
  std::int32_t protocol;
  const char16_t* instance;
  const char16_t* expected;
  friend void PrintTo(const ConnectionStringCase& c, std::ostream* os) { *os << "protocol " << c.protocol; }
};

class ConnectionStringTest : public ::testing::TestWithParam<ConnectionStringCase> {};

TEST_P(ConnectionStringTest, FormFollowsProtocolAndInstance) {
  const auto& c = GetParam();
  // The protocol is kept as an integer and cast here so that the table can hold values such as 0
  // and 6 (2 and 4 together).
  EXPECT_EQ(Database::BuildConnectionString(static_cast<ConnectionProtocol>(c.protocol), u"srv", c.instance, u"db"),
            c.expected);
}

// Named pipes put the instance into the pipe path as MSSQL$inst, while the other forms append it
// to the server as srv\inst. An empty instance drops that part together with its separator.
INSTANTIATE_TEST_SUITE_P(
    AllProtocols, ConnectionStringTest,
    ::testing::Values(ConnectionStringCase{2, u"inst", u"np:\\\\srv\\pipe\\MSSQL$inst\\sql\\query@db"},
                      ConnectionStringCase{4, u"inst", u"tcp:srv\\inst@db"},
                      ConnectionStringCase{8, u"inst", u"lpc:srv\\inst@db"},
                      ConnectionStringCase{1, u"inst", u"srv\\inst@db"},
                      ConnectionStringCase{2, u"", u"np:\\\\srv\\pipe\\sql\\query@db"},
                      ConnectionStringCase{4, u"", u"tcp:srv@db"}, ConnectionStringCase{8, u"", u"lpc:srv@db"},
                      ConnectionStringCase{1, u"", u"srv@db"},
                      // Values that name no protocol, or several, count as unspecified.
                      ConnectionStringCase{0, u"inst", u"srv\\inst@db"}, ConnectionStringCase{6, u"", u"srv@db"}));

}  // namespace
