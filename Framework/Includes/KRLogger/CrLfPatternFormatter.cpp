#include "KRLogger/CrLfPatternFormatter.h"

#include <Poco/Timezone.h>

#include <ctime>

namespace {

// The zone's offset from UTC at that moment, summer time included, in seconds.
long UtcOffsetAt(const Poco::Timestamp& time) {
  const std::time_t seconds = time.epochTime();
  std::tm fields{};
  if (!localtime_r(&seconds, &fields)) return Poco::Timezone::tzd();
  return fields.tm_gmtoff;
}

}  // namespace

void CrLfPatternFormatter::format(const Poco::Message& message, std::string& text) {
  if (getProperty(PROP_TIMES) != "local") {
    Poco::PatternFormatter::format(message, text);
  } else {
    // POCO adds the offset of the present moment to every entry; an entry of another
    // moment (a machine on virtual time) gets the offset of its own moment instead.
    Poco::Message entry(message);
    const long correction = UtcOffsetAt(message.getTime()) - Poco::Timezone::tzd();
    entry.setTime(message.getTime() +
                  static_cast<Poco::Timestamp::TimeDiff>(correction) * Poco::Timestamp::resolution());
    Poco::PatternFormatter::format(entry, text);
  }
  text += '\r';
}
