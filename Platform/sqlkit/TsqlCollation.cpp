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

// Latin letters with one accent: the base letter and the accent, from U+00C0 to U+017F.
// The accents are ranked as Unicode's collation ranks them: acute, grave, breve, circumflex,
// caron, ring, diaeresis, double acute, tilde, dot above, cedilla, ogonek, macron. "??"
// marks what does not sort as an accented letter (ligatures, strokes, sharp s and the like).
constexpr std::string_view kAccents = "-agbcvrdhtoskm";
constexpr std::string_view kLatinLetters =
    "ag aa ac at ad ar ?? cs eg ea ec ed ig ia ic id ?? nt og oa oc ot od ?? ?? ug ua uc ud ya ?? ?? "
    "ag aa ac at ad ar ?? cs eg ea ec ed ig ia ic id ?? nt og oa oc ot od ?? ?? ug ua uc ud ya ?? yd "
    "am am ab ab ak ak ca ca cc cc co co cv cv dv dv ?? ?? em em eb eb eo eo ek ek ev ev gc gc gb gb "
    "go go gs gs hc hc ?? ?? it it im im ib ib ik ik ?? ?? ?? ?? jc jc ks ks ?? la la ls ls lv lv ?? "
    "?? ?? ?? na na ns ns nv nv ?? ?? ?? om om ob ob oh oh ?? ?? ra ra rs rs rv rv sa sa sc sc ss ss "
    "sv sv ts ts tv tv ?? ?? ut ut um um ub ub ur ur uh uh uk uk wc wc yc yc yd za za zo zo zv zv ??";
static_assert(kLatinLetters.size() == (0x180 - 0xC0) * 3 - 1, "one entry per letter");

struct Weight {
  char32_t letter;  // compared first, over the whole text
  int accent;       // compared only when the letters are equal: 0 for none
};

// The entry of a letter in kLatinLetters, or nullptr.
const char* latinEntry(char32_t c) {
  if (c < 0xC0 || c > 0x17F) return nullptr;
  const char* entry = kLatinLetters.data() + (c - 0xC0) * 3;
  return entry[0] == '?' ? nullptr : entry;
}

bool latinLetter(char32_t c) { return latinEntry(c) != nullptr; }

Weight weightOf(char32_t c) {
  if (const char* entry = latinEntry(c))
    return {static_cast<char32_t>(entry[0]), static_cast<int>(kAccents.find(entry[1]))};
  return {foldCase(c), 0};
}

// Letters first, over the whole texts; then, between equal letters, the accents from the left.
int compareWeights(std::string_view left, std::string_view right) {
  std::size_t l = 0;
  std::size_t r = 0;
  int accents = 0;
  while (l < left.size() && r < right.size()) {
    const Weight x = weightOf(decode(left, l));
    const Weight y = weightOf(decode(right, r));
    if (x.letter != y.letter) return x.letter < y.letter ? -1 : 1;
    if (accents == 0 && x.accent != y.accent) accents = x.accent < y.accent ? -1 : 1;
  }
  if (l < left.size()) return 1;
  if (r < right.size()) return -1;
  return accents;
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

// Whether pattern position p matches text character c, moving p past what it took: an
// escaped character, _, a [set] or a character. '%' is never at p.
bool matchOne(std::u32string_view pattern, std::size_t& p, char32_t c, char32_t escape) {
  const char32_t mark = pattern[p];
  if (escape && mark == escape && p + 1 < pattern.size()) {
    p += 2;
    return foldCase(c) == foldCase(pattern[p - 1]);
  }
  if (mark == U'_') {
    ++p;
    return true;
  }
  if (mark == U'[') {
    std::size_t after = p + 1;
    bool matched = false;
    if (matchSet(pattern, after, foldCase(c), matched)) {
      p = after;
      return matched;
    }
  }
  ++p;
  return foldCase(c) == foldCase(mark);
}

// Each % takes as little text as it can and takes more only when what follows fails; only
// the latest % need take more, so the time stays in proportion to text times pattern.
bool likeFrom(std::u32string_view text, std::u32string_view pattern, char32_t escape) {
  std::size_t t = 0;
  std::size_t p = 0;
  std::size_t starPattern = std::u32string_view::npos;
  std::size_t starText = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == U'%' && escape != U'%') {
      while (p < pattern.size() && pattern[p] == U'%') ++p;
      starPattern = p;
      starText = t;
      continue;
    }
    std::size_t next = p;
    if (p < pattern.size() && matchOne(pattern, next, text[t], escape)) {
      p = next;
      ++t;
      continue;
    }
    if (starPattern == std::u32string_view::npos) return false;
    p = starPattern;
    t = ++starText;
  }
  while (p < pattern.size() && pattern[p] == U'%') ++p;
  return p == pattern.size();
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
  // All-ASCII prefixes compare by their folded bytes: no accents, so one level decides.
  for (; l < left.size() && r < right.size(); ++l, ++r) {
    const auto a = static_cast<unsigned char>(left[l]);
    const auto b = static_cast<unsigned char>(right[r]);
    if (a >= 128 || b >= 128) return compareWeights(left.substr(l), right.substr(r));
    if (ascii[a] != ascii[b]) return ascii[a] < ascii[b] ? -1 : 1;
  }
  if (l < left.size()) return 1;
  if (r < right.size()) return -1;
  return 0;
}

bool isOrderable(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = decode(text, pos);
    const bool ascii =
        c == U' ' || c == U'.' || (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
    if (!ascii && !latinLetter(c)) return false;
  }
  return true;
}

bool likeTsql(std::u32string_view text, std::u32string_view pattern, char32_t escape) {
  // Trailing blanks of the text may be left out; those of the pattern count.
  if (likeFrom(text, pattern, escape)) return true;
  std::size_t size = text.size();
  while (size > 0 && text[size - 1] == U' ') --size;
  return size < text.size() && likeFrom(text.substr(0, size), pattern, escape);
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
