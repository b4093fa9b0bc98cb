#include "crt/WideFormat.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "crt/Utf.h"

namespace {

// The variable arguments, held so that helpers can take them by reference.
struct Args {
  va_list list;
};

struct Spec {
  std::string flags;
  int width = -1;
  int precision = -1;
  enum class Size { Default, Short, Long32, Long64, Pointer } size = Size::Default;
  char conversion = 0;
};

// A width or precision written as digits; false when it is beyond INT_MAX, which the run
// time refuses as an invalid format.
bool readNumber(const WCHAR*& p, int& n) {
  n = 0;
  for (; *p >= u'0' && *p <= u'9'; ++p) {
    const int digit = *p - u'0';
    if (n > (INT_MAX - digit) / 10) return false;
    n = n * 10 + digit;
  }
  return true;
}

// Reads one conversion after its '%'; false for a malformed one.
bool parseSpec(const WCHAR*& p, Spec& spec, Args& args) {
  while (*p && std::strchr("-+ #0", static_cast<char>(*p)) && *p < 128) spec.flags += static_cast<char>(*p++);
  if (*p == u'*') {
    ++p;
    spec.width = va_arg(args.list, int);
    if (spec.width < 0) {
      // A negative width asks for left alignment; its size cannot be INT_MIN's.
      if (spec.width == INT_MIN) return false;
      spec.flags += '-';
      spec.width = -spec.width;
    }
  } else if (*p >= u'0' && *p <= u'9') {
    if (!readNumber(p, spec.width)) return false;
  }
  if (*p == u'.') {
    ++p;
    if (*p == u'*') {
      ++p;
      spec.precision = va_arg(args.list, int);
    } else if (!readNumber(p, spec.precision)) {
      return false;
    }
  }
  if (*p == u'h') {
    ++p;
    spec.size = Spec::Size::Short;
  } else if (*p == u'l') {
    ++p;
    spec.size = Spec::Size::Long32;
    if (*p == u'l') {
      ++p;
      spec.size = Spec::Size::Long64;
    }
  } else if (*p == u'I') {
    if (p[1] == u'6' && p[2] == u'4') {
      p += 3;
      spec.size = Spec::Size::Long64;
    } else if (p[1] == u'3' && p[2] == u'2') {
      p += 3;
      spec.size = Spec::Size::Long32;
    } else {
      ++p;
      spec.size = Spec::Size::Pointer;
    }
  } else if (*p == u'w') {
    ++p;
    spec.size = Spec::Size::Long32;
  } else if (*p == u'z' || *p == u'L') {
    ++p;
    spec.size = *(p - 1) == u'z' ? Spec::Size::Pointer : Spec::Size::Long64;
  }
  if (!*p || *p > 127) return false;
  spec.conversion = static_cast<char>(*p++);
  return true;
}

// The formatted text as far as the caller can use it, and the length of the whole text,
// so that a long text is measured without being held.
class Output {
 public:
  explicit Output(std::size_t keep) : keep_(keep) {}
  // Adds a part of total characters whose first ones are kept; false once the whole text
  // would pass INT_MAX characters, a length the run time's int result cannot give.
  bool append(std::u16string_view kept, std::size_t total) {
    if (total > static_cast<std::size_t>(INT_MAX) - length_) return false;
    length_ += total;
    text_.append(kept.substr(0, std::min(kept.size(), room())));
    return true;
  }
  bool append(std::u16string_view part) { return append(part, part.size()); }
  bool fill(char16_t c, std::size_t n) {
    if (n > static_cast<std::size_t>(INT_MAX) - length_) return false;
    length_ += n;
    text_.append(std::min(n, room()), c);
    return true;
  }
  // How many more characters are kept.
  std::size_t room() const { return keep_ > text_.size() ? keep_ - text_.size() : 0; }
  std::size_t length() const { return length_; }
  const std::u16string& text() const { return text_; }

 private:
  std::size_t keep_;
  std::size_t length_ = 0;
  std::u16string text_;
};

bool pad(Output& out, const std::u16string& body, const Spec& spec) {
  const auto width = spec.width > 0 ? static_cast<std::size_t>(spec.width) : 0;
  const std::size_t fill = body.size() < width ? width - body.size() : 0;
  const bool left = spec.flags.find('-') != std::string::npos;
  if (!left && !out.fill(spec.flags.find('0') != std::string::npos ? u'0' : u' ', fill)) return false;
  if (!out.append(body)) return false;
  return !left || out.fill(u' ', fill);
}

// The C library's text for one number conversion without its width.
template <typename Value>
bool printNumber(std::string& text, const std::string& format, Value value) {
  const int length = std::snprintf(nullptr, 0, format.c_str(), value);
  if (length < 0) return false;
  std::vector<char> room(static_cast<std::size_t>(length) + 1);
  std::snprintf(room.data(), room.size(), format.c_str(), value);
  text.assign(room.data(), static_cast<std::size_t>(length));
  return true;
}

// Where a '0' flag's zeros go: after the sign and a "0x" prefix; npos when the number is
// padded with blanks instead (an infinity or NaN, an integer with a precision).
std::size_t zeroPadAt(const std::string& body, const Spec& spec) {
  if (spec.flags.find('0') == std::string::npos) return std::string::npos;
  const bool real = std::strchr("eEfFgGaA", spec.conversion) != nullptr;
  if (!real && spec.precision >= 0) return std::string::npos;
  std::size_t at = !body.empty() && std::strchr("+- ", body[0]) ? 1 : 0;
  if (real && at < body.size() && std::isalpha(static_cast<unsigned char>(body[at])) != 0) return std::string::npos;
  if (body.size() >= at + 2 && body[at] == '0' && (body[at + 1] == 'x' || body[at + 1] == 'X')) at += 2;
  return at;
}

// Pads a number to its width as the C library does, without asking it for the padding:
// a width of millions is measured, not printed.
bool padNumber(Output& out, const std::string& body, const Spec& spec) {
  std::u16string text(body.size(), u'\0');
  for (std::size_t i = 0; i < body.size(); ++i) text[i] = static_cast<char16_t>(static_cast<unsigned char>(body[i]));
  const auto width = spec.width > 0 ? static_cast<std::size_t>(spec.width) : 0;
  if (width <= text.size()) return out.append(text);
  const std::size_t fill = width - text.size();
  if (spec.flags.find('-') != std::string::npos) return out.append(text) && out.fill(u' ', fill);
  const std::size_t zerosAt = zeroPadAt(body, spec);
  if (zerosAt == std::string::npos) return out.fill(u' ', fill) && out.append(text);
  const std::u16string_view whole(text);
  return out.append(whole.substr(0, zerosAt)) && out.fill(u'0', fill) && out.append(whole.substr(zerosAt));
}

// Appends one number conversion; false when it cannot be formatted.
bool narrowNumber(Output& out, const Spec& spec, Args& args) {
  std::string format = "%" + spec.flags;
  if (spec.precision >= 0) format += "." + std::to_string(spec.precision);
  std::string body;
  bool printed = false;
  const char c = spec.conversion;
  if (std::strchr("eEfFgGaA", c)) {
    printed = printNumber(body, format + c, va_arg(args.list, double));
  } else if (c == 'p') {
    printed = printNumber(body, "%0" + std::to_string(sizeof(void*) * 2) + "llX",
                          static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(va_arg(args.list, void*))));
    return printed && out.append(std::u16string(body.begin(), body.end()));
  } else {
    const bool isSigned = c == 'd' || c == 'i';
    format += "ll";
    format += c;
    long long value = 0;
    switch (spec.size) {
      case Spec::Size::Long64:
        value = va_arg(args.list, long long);
        break;
      case Spec::Size::Pointer:
        value = static_cast<long long>(va_arg(args.list, std::size_t));
        break;
      case Spec::Size::Short:
        value =
            isSigned ? static_cast<short>(va_arg(args.list, int)) : static_cast<unsigned short>(va_arg(args.list, int));
        break;
      default:
        value = isSigned ? va_arg(args.list, int) : static_cast<long long>(va_arg(args.list, unsigned int));
        break;
    }
    printed = printNumber(body, format, value);
  }
  return printed && padNumber(out, body, spec);
}

// At most limit characters of a zero-terminated text: a precision bounds what is read.
template <typename Char>
std::size_t boundedLength(const Char* text, int limit) {
  std::size_t n = 0;
  while ((limit < 0 || n < static_cast<std::size_t>(limit)) && text[n]) ++n;
  return n;
}

std::u16string textArgument(const Spec& spec, Args& args, bool wide) {
  std::u16string text;
  if (wide) {
    const auto* s = va_arg(args.list, const WCHAR*);
    text = s ? std::u16string(s, boundedLength(s, spec.precision)) : std::u16string(u"(null)");
  } else {
    const auto* s = va_arg(args.list, const char*);
    text = s ? kr::fromUtf8(std::string_view(s, boundedLength(s, spec.precision))) : std::u16string(u"(null)");
  }
  if (spec.precision >= 0 && text.size() > static_cast<std::size_t>(spec.precision)) text.resize(spec.precision);
  return text;
}

bool formatEach(Output& out, const WCHAR* format, Args& args) {
  for (const WCHAR* p = format; *p;) {
    if (*p != u'%') {
      if (!out.append(std::u16string_view(p++, 1))) return false;
      continue;
    }
    ++p;
    if (*p == u'%') {
      if (!out.append(std::u16string_view(p++, 1))) return false;
      continue;
    }
    Spec spec;
    if (!parseSpec(p, spec, args)) return false;
    switch (spec.conversion) {
      case 's':
      case 'S': {
        const bool wide = spec.size == Spec::Size::Long32 || (spec.conversion == 's' && spec.size != Spec::Size::Short);
        if (!pad(out, textArgument(spec, args, wide), spec)) return false;
        break;
      }
      case 'c':
      case 'C': {
        const auto c = static_cast<char16_t>(va_arg(args.list, int));
        const bool wide = spec.size == Spec::Size::Long32 || (spec.conversion == 'c' && spec.size != Spec::Size::Short);
        if (!pad(out, std::u16string(1, wide ? c : static_cast<char16_t>(static_cast<unsigned char>(c))), spec))
          return false;
        break;
      }
      case 'd':
      case 'i':
      case 'u':
      case 'o':
      case 'x':
      case 'X':
      case 'p':
      case 'e':
      case 'E':
      case 'f':
      case 'F':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        if (!narrowNumber(out, spec, args)) return false;
        break;
      default:
        return false;
    }
  }
  return true;
}

// Formats the text into out; false for a malformed format or a text the run time cannot
// give (a width beyond INT_MAX, a text of more than INT_MAX characters).
bool formatAll(Output& out, const WCHAR* format, va_list list) {
  Args args;
  va_copy(args.list, list);
  const bool ok = formatEach(out, format, args);
  va_end(args.list);
  return ok;
}

}  // namespace

extern "C" {

int _vsnwprintf(WCHAR* buffer, std::size_t count, const WCHAR* format, va_list args) {
  Output out(buffer ? count : 0);
  if (!format || !formatAll(out, format, args)) return -1;
  // No buffer and no room: the length the text needs.
  if (!buffer) return count == 0 ? static_cast<int>(out.length()) : -1;
  const std::u16string& text = out.text();
  std::memcpy(buffer, text.data(), text.size() * sizeof(WCHAR));
  if (out.length() >= count) return out.length() == count ? static_cast<int>(count) : -1;
  buffer[text.size()] = u'\0';
  return static_cast<int>(text.size());
}

int _snwprintf(WCHAR* buffer, std::size_t count, const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = _vsnwprintf(buffer, count, format, args);
  va_end(args);
  return n;
}

int swprintf_s(WCHAR* buffer, std::size_t count, const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  Output out(count);
  const bool ok = format && formatAll(out, format, args);
  va_end(args);
  if (!ok || !buffer || out.length() >= count) {
    if (buffer && count) buffer[0] = u'\0';
    return -1;
  }
  std::memcpy(buffer, out.text().c_str(), (out.text().size() + 1) * sizeof(WCHAR));
  return static_cast<int>(out.text().size());
}

}  // extern "C"

namespace kr {

std::u16string vformatWide(const WCHAR* format, va_list args) {
  Output out(static_cast<std::size_t>(INT_MAX));
  formatAll(out, format, args);
  return out.text();
}

std::u16string formatWide(const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  auto text = vformatWide(format, args);
  va_end(args);
  return text;
}

}  // namespace kr
