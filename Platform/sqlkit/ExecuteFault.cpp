/*
 * Turns a fault armed for statement execution into the exception the caller gets, with a message
 * chosen by its native code. The lookup is skipped while the fault generation is unchanged and the
 * last look found nothing.
 */
#include "sqlkit/ExecuteFault.h"

#include "crt/Utf.h"
#include "machine/Faults.h"

namespace kr::sqlkit {

namespace {

std::u16string faultMessage(int code) {
  switch (code) {
    case 10054:
      return u"TCP Provider: An existing connection was forcibly closed by the remote host.";
    case 64:
      return u"TCP Provider: The specified network name is no longer available.";
    case 233:
      return u"Shared Memory Provider: No process is on the other end of the pipe.";
    case 258:
      return u"Query timeout expired.";
    default:
      return u"The statement failed with error " + fromUtf8(std::to_string(code)) + u".";
  }
}

}  // namespace

// Codes outside this list, such as 258, fail one statement and leave the session usable.
bool endsSession(int code) {
  return code == 0 || code == 2 || code == 64 || code == 109 || code == 233 || code == 10053 || code == 10054 ||
         code == -2147467259;
}

std::optional<SAException> ExecuteFault::take() {
  // Read before the lookup: a fault armed in between changes the generation and is found on the
  // next call.
  const std::uint64_t generation = machine::faultGeneration();
  if (generation == seenGeneration_ && !mayBeArmed_) return std::nullopt;
  const auto code = machine::takeFault("sql.execute");
  seenGeneration_ = generation;
  // After a fault fired it may have more turns: look again next time.
  mayBeArmed_ = code.has_value();
  if (!code) return std::nullopt;
  const int native = static_cast<int>(*code);
  return SAException(native, faultMessage(native));
}

}  // namespace kr::sqlkit
