// A status reply of the administration pipe, any text: its values read, or refused as
// XML that does not parse. Byte 0 chooses how the rest is read: odd, as the UTF-16 code
// units the pipe carries (lone surrogates too); even, as UTF-8, where mutations keep the
// markup whole more often.
#include <string_view>

#include "FuzzInput.h"
#include "FuzzMachine.h"
#include "crt/Utf.h"
#include "system/ServiceStatus.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kr::fuzz::useTemporaryMachine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::u16string reply = data[0] & 1
                                   ? kr::fuzz::wideText(data + 1, size - 1)
                                   : kr::fromUtf8(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  CServiceStatus status;
  ReadStatusReply(reply, status);
  return 0;
}
