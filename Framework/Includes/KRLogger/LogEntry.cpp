/*
 * Stamps a text with the machine's clock and passes it to a POCO logger, keeping exceptions from
 * the caller.
 */
#include "KRLogger/LogEntry.h"

#include <Poco/Logger.h>
#include <Poco/Message.h>
#include <Poco/Timestamp.h>

#include "machine/Clock.h"

namespace {

Poco::Timestamp MachineTime() {
  try {
    // POCO timestamps count microseconds, so 1500 ms becomes 1500000.
    return Poco::Timestamp(kr::machine::nowMilliseconds() * 1000);
  } catch (...) {
    return Poco::Timestamp();
  }
}

}  // namespace

void WriteLogEntry(Poco::Logger& logger, const std::string& text, int priority) {
  if (!logger.is(priority)) return;
  try {
    Poco::Message message(logger.name(), text, static_cast<Poco::Message::Priority>(priority));
    message.setTime(MachineTime());
    logger.log(message);
  } catch (...) {
  }
}
