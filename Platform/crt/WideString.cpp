/*
 * Scans and compares UTF-16 text by character code. foldAZ underlies both the C-style comparisons
 * and the kr helpers, so they agree on which letters match. The C functions stop at a terminator,
 * while the kr ones go by length.
 */
#include "crt/WideString.h"

#include <climits>

namespace {

constexpr char16_t foldAZ(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

constexpr bool isSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

}  // namespace

extern "C" {

int _wtoi(const WCHAR* text) {
  if (!text) return 0;
  while (isSpace(*text)) ++text;
  bool negative = false;
  if (*text == u'+' || *text == u'-') negative = *text++ == u'-';
  long long value = 0;
  for (; *text >= u'0' && *text <= u'9'; ++text) {
    value = value * 10 + (*text - u'0');
    // Stopping here keeps value far inside long long. The bound is INT_MAX + 1 so that
    // "-2147483648" is still read exactly.
    if (value > static_cast<long long>(INT_MAX) + 1) break;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

int _wcsnicmp(const WCHAR* a, const WCHAR* b, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const int ca = foldAZ(a[i]);
    const int cb = foldAZ(b[i]);
    // Folding to lower case settles the order too: 'Z' against '_' gives 122 - 95 = 27, so '_'
    // sorts first.
    if (ca != cb || ca == 0) return ca - cb;
  }
  return 0;
}

int _wcsicmp(const WCHAR* a, const WCHAR* b) { return _wcsnicmp(a, b, static_cast<std::size_t>(-1)); }

}  // extern "C"

namespace kr {

std::u16string lowerAZ(std::u16string_view text) {
  std::u16string out(text);
  for (auto& c : out) c = foldAZ(c);
  return out;
}

bool equalsIgnoreCaseAZ(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (foldAZ(a[i]) != foldAZ(b[i])) return false;
  return true;
}

}  // namespace kr
