/*
 * Converts between UTF-16 and UTF-8 through Poco, and checks or measures text.
 */
#include "crt/Utf.h"

#include <Poco/UTF8Encoding.h>
#include <Poco/UnicodeConverter.h>

namespace kr {

std::string toUtf8(std::u16string_view text) {
  std::string out;
  // The cast relies on UTF16Char being a 16-bit unit like char16_t.
  Poco::UnicodeConverter::convert(reinterpret_cast<const Poco::UTF16Char*>(text.data()), text.size(), out);
  return out;
}

std::u16string fromUtf8(std::string_view text) {
  Poco::UTF16String wide;
  Poco::UnicodeConverter::convert(text.data(), text.size(), wide);
  return std::u16string(reinterpret_cast<const char16_t*>(wide.data()), wide.size());
}

bool isValidUtf8(std::string_view bytes) {
  Poco::UTF8Encoding encoding;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  while (p < end) {
    const int length = encoding.sequenceLength(p, static_cast<int>(end - p));
    // The length is tested before isLegal reads the bytes: a lone 0xE2 asks for 3 bytes where 1 is
    // left, so it is refused.
    if (length <= 0 || p + length > end || !encoding.isLegal(p, length)) return false;
    p += length;
  }
  return true;
}

// Counts UTF-16 units, so a surrogate pair counts as 2; null gives 0.
std::size_t wideLength(const WCHAR* text) {
  std::size_t n = 0;
  if (text)
    while (text[n]) ++n;
  return n;
}

}  // namespace kr
