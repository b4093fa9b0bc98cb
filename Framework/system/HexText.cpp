#include "system/HexText.h"

namespace {

int HexDigitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

bool IsScanSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// One byte scanned from text at `at` as the run time's "%2hhx" reads it: blanks skipped,
// then an optional sign and hexadecimal digits, two characters at most.
BYTE ScanHexByte(const std::u16string& text, std::size_t at) {
  while (at < text.size() && IsScanSpace(text[at])) ++at;
  std::size_t width = 2;
  bool negative = false;
  if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) {
    negative = text[at] == u'-';
    ++at;
    --width;
  }
  unsigned value = 0;
  for (; width > 0 && at < text.size() && HexDigitValue(text[at]) >= 0; --width, ++at)
    value = value * 16 + static_cast<unsigned>(HexDigitValue(text[at]));
  return static_cast<BYTE>(negative ? 0u - value : value);
}

}  // namespace

std::u16string HexEncode(const BYTE* bytes, int count) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  std::u16string text;
  text.reserve(count > 0 ? static_cast<std::size_t>(count) * 2 : 0);
  for (int i = 0; i < count; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0xF];
  }
  return text;
}

bool HexDecode(const std::u16string& text, BYTE* buffer, DWORD& size) {
  const std::size_t length = text.size();
  if (length % 2 != 0) {
    size = static_cast<DWORD>((length + 1) / 2);
    return false;
  }
  const DWORD needed = static_cast<DWORD>(length / 2);
  const bool fits = buffer && size >= needed;
  size = needed;
  if (!fits) return false;
  for (DWORD i = 0; i < needed; ++i) {
    const int high = HexDigitValue(text[2 * std::size_t{i}]);
    const int low = HexDigitValue(text[2 * std::size_t{i} + 1]);
    // Two digits read as the scan reads them; anything else takes the scan's own road.
    buffer[i] = high >= 0 && low >= 0 ? static_cast<BYTE>(high * 16 + low) : ScanHexByte(text, 2 * std::size_t{i});
  }
  return true;
}
