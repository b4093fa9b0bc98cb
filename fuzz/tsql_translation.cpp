// The T-SQL translation on any text (the input read as UTF-8): a script, or SAException for
// what it cannot translate.
#include <string_view>

#include "crt/Utf.h"
#include "sqlkit/TsqlTranslator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    kr::sqlkit::translateBatch(kr::fromUtf8(std::string_view(reinterpret_cast<const char*>(data), size)), u"master");
  } catch (const SAException&) {
  }
  return 0;
}
