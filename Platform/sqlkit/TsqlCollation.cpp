#include "sqlkit/TsqlCollation.h"

#include <locale.h>
#include <wctype.h>

#include <array>
#include <stdexcept>

namespace kr::sqlkit {

namespace {

// Unicode's case rules come from the C library's UTF-8 locale, held apart from the
// process's own locale.
locale_t unicodeLocale() {
  static const locale_t locale = [] {
    const locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    if (!made) throw std::runtime_error("the C.UTF-8 locale, which gives Unicode's case rules, is not available");
    return made;
  }();
  return locale;
}

const std::array<unsigned char, 128>& asciiFold() {
  static const auto table = [] {
    std::array<unsigned char, 128> folded{};
    for (int c = 0; c < 128; ++c) folded[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return folded;
  }();
  return table;
}

std::string_view withoutTrailingBlanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The code point at pos, moving pos past it.
char32_t decode(std::string_view text, std::size_t& pos) {
  const auto lead = static_cast<unsigned char>(text[pos++]);
  int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  if (lead < 0x80 || extra == 0 || pos + extra > text.size()) return lead;
  char32_t c = lead & (0x3F >> extra);
  for (; extra > 0; --extra) c = (c << 6) | (static_cast<unsigned char>(text[pos++]) & 0x3F);
  return c;
}

bool matchSet(std::u32string_view pattern, std::size_t& pos, char32_t c, bool& matched) {
  // pattern[pos] is just after '['.
  const bool negated = pos < pattern.size() && pattern[pos] == U'^';
  if (negated) ++pos;
  bool inSet = false;
  const std::size_t first = pos;
  while (pos < pattern.size() && (pattern[pos] != U']' || pos == first)) {
    const char32_t low = foldCase(pattern[pos]);
    if (pos + 2 < pattern.size() && pattern[pos + 1] == U'-' && pattern[pos + 2] != U']') {
      const char32_t high = foldCase(pattern[pos + 2]);
      inSet = inSet || (c >= low && c <= high);
      pos += 3;
    } else {
      inSet = inSet || c == low;
      ++pos;
    }
  }
  if (pos >= pattern.size()) return false;  // no closing bracket: the '[' stands for itself
  ++pos;
  matched = inSet != negated;
  return true;
}

bool likeFrom(std::u32string_view text, std::size_t t, std::u32string_view pattern, std::size_t p, char32_t escape) {
  while (p < pattern.size()) {
    const char32_t mark = pattern[p];
    if (escape && mark == escape && p + 1 < pattern.size()) {
      if (t >= text.size() || foldCase(text[t]) != foldCase(pattern[p + 1])) return false;
      ++t;
      p += 2;
      continue;
    }
    if (mark == U'%') {
      while (p < pattern.size() && pattern[p] == U'%') ++p;
      if (p == pattern.size()) return true;
      for (std::size_t from = t; from <= text.size(); ++from)
        if (likeFrom(text, from, pattern, p, escape)) return true;
      return false;
    }
    if (t >= text.size()) return false;
    if (mark == U'_') {
      ++t;
      ++p;
      continue;
    }
    if (mark == U'[') {
      std::size_t after = p + 1;
      bool matched = false;
      if (matchSet(pattern, after, foldCase(text[t]), matched)) {
        if (!matched) return false;
        ++t;
        p = after;
        continue;
      }
    }
    if (foldCase(text[t]) != foldCase(mark)) return false;
    ++t;
    ++p;
  }
  return t == text.size();
}

}  // namespace

char32_t foldCase(char32_t c) {
  if (c < 128) return asciiFold()[c];
  return static_cast<char32_t>(
      towlower_l(static_cast<wint_t>(towupper_l(static_cast<wint_t>(c), unicodeLocale())), unicodeLocale()));
}

char32_t upperCase(char32_t c) { return static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), unicodeLocale())); }
char32_t lowerCase(char32_t c) { return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), unicodeLocale())); }

int compareTsql(std::string_view left, std::string_view right) {
  left = withoutTrailingBlanks(left);
  right = withoutTrailingBlanks(right);
  const auto& ascii = asciiFold();
  std::size_t l = 0;
  std::size_t r = 0;
  while (l < left.size() && r < right.size()) {
    const auto a = static_cast<unsigned char>(left[l]);
    const auto b = static_cast<unsigned char>(right[r]);
    char32_t x;
    char32_t y;
    if (a < 128 && b < 128) {
      x = ascii[a];
      y = ascii[b];
      ++l;
      ++r;
    } else {
      x = foldCase(decode(left, l));
      y = foldCase(decode(right, r));
    }
    if (x != y) return x < y ? -1 : 1;
  }
  if (l < left.size()) return 1;
  if (r < right.size()) return -1;
  return 0;
}

bool likeTsql(std::u32string_view text, std::u32string_view pattern, char32_t escape) {
  return likeFrom(text, 0, pattern, 0, escape);
}

std::u32string codePoints(std::string_view utf8) {
  std::u32string out;
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) out += decode(utf8, pos);
  return out;
}

std::string utf8Of(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char32_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace kr::sqlkit
