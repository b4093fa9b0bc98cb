// The fault point "sql.execute" of a session: the next statement fails with the armed
// native code, and a code of a dropped connection also ends the session. Looked up only
// when this process armed or cleared a fault since the last look found none, so that the
// check costs nothing on the way of every statement.
#pragma once

#include <cstdint>
#include <optional>

#include "sqlkit/SQLAPI.h"

namespace kr::sqlkit {

// Native codes after which a session is gone (reset, network name gone, no process on
// the pipe, unspecified failure).
bool endsSession(int nativeCode);

class ExecuteFault {
 public:
  // The exception of the armed fault, or nothing.
  std::optional<SAException> take();

 private:
  std::uint64_t seenGeneration_ = 0;
  bool mayBeArmed_ = true;
};

}  // namespace kr::sqlkit
