/*
 * Walks the format and the text side by side and stores a number at each %d. The first mismatch
 * ends the scan, and the numbers stored before it stay and are counted.
 */
#include "crt/WideScan.h"

#include <stdexcept>

namespace kr {

namespace {

constexpr bool isSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }
constexpr bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

void skipSpace(const WCHAR*& at) {
  while (isSpace(*at)) ++at;
}

// One %d: false, with at unchanged past the white space, when no digits follow.
bool readDecimal(const WCHAR*& at, std::int32_t& value) {
  const WCHAR* p = at;
  const bool negative = *p == u'-';
  if (*p == u'+' || *p == u'-') ++p;
  if (!isDigit(*p)) return false;
  std::uint32_t magnitude = 0;
  // Unsigned arithmetic makes the wrap well defined: 4294967297 is stored as 1.
  for (; isDigit(*p); ++p) magnitude = magnitude * 10u + static_cast<std::uint32_t>(*p - u'0');
  value = static_cast<std::int32_t>(negative ? 0u - magnitude : magnitude);
  // Moved only on success, so a lone sign is not consumed.
  at = p;
  return true;
}

}  // namespace

int scanWideDecimals(const WCHAR* text, const WCHAR* format, std::initializer_list<std::int32_t*> values) {
  const WCHAR* at = text;
  auto next = values.begin();
  int stored = 0;
  for (const WCHAR* f = format; *f; ++f) {
    if (isSpace(*f)) {
      skipSpace(at);
      continue;
    }
    if (*f != u'%') {
      if (*at != *f) break;
      ++at;
      continue;
    }
    if (f[1] != u'd' || next == values.end())
      throw std::invalid_argument("swscanf: only %d with a target is supported");
    ++f;
    skipSpace(at);
    // With "%d.%d", an empty text gives -1, "x" gives 0 and "5." gives 1.
    if (*at == u'\0') return stored == 0 ? -1 : stored;
    if (!readDecimal(at, **next)) break;
    ++next;
    ++stored;
  }
  return stored;
}

}  // namespace kr
