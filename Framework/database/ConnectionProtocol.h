// The network protocol of one connect attempt. The values are flags of their own, not a
// set; any value other than these is taken as unspecified when a connection string is built.
#pragma once

#include <cstdint>

enum ConnectionProtocol : std::int32_t {
  ConnectionProtocolUnspecified = 1,
  ConnectionProtocolNamedPipes = 2,
  ConnectionProtocolTcpIp = 4,
  ConnectionProtocolSharedMemory = 8,
};
