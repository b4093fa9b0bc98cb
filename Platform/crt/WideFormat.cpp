#include "crt/WideFormat.h"

#include <cstdio>
#include <cstring>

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

int readNumber(const WCHAR*& p) {
  int n = 0;
  while (*p >= u'0' && *p <= u'9') n = n * 10 + (*p++ - u'0');
  return n;
}

// Reads one conversion after its '%'; false for a malformed one.
bool parseSpec(const WCHAR*& p, Spec& spec, Args& args) {
  while (*p && std::strchr("-+ #0", static_cast<char>(*p)) && *p < 128) spec.flags += static_cast<char>(*p++);
  if (*p == u'*') {
    ++p;
    spec.width = va_arg(args.list, int);
    if (spec.width < 0) {
      spec.flags += '-';
      spec.width = -spec.width;
    }
  } else if (*p >= u'0' && *p <= u'9') {
    spec.width = readNumber(p);
  }
  if (*p == u'.') {
    ++p;
    if (*p == u'*') {
      ++p;
      spec.precision = va_arg(args.list, int);
    } else {
      spec.precision = readNumber(p);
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

void pad(std::u16string& out, const std::u16string& body, const Spec& spec) {
  const auto width = spec.width > 0 ? static_cast<std::size_t>(spec.width) : 0;
  const std::size_t fill = body.size() < width ? width - body.size() : 0;
  const bool left = spec.flags.find('-') != std::string::npos;
  if (!left) out.append(fill, spec.flags.find('0') != std::string::npos ? u'0' : u' ');
  out += body;
  if (left) out.append(fill, u' ');
}

std::u16string narrowNumber(const Spec& spec, Args& args) {
  std::string format = "%" + spec.flags;
  if (spec.width >= 0) format += std::to_string(spec.width);
  if (spec.precision >= 0) format += "." + std::to_string(spec.precision);
  char text[512];
  const char c = spec.conversion;
  if (std::strchr("eEfFgGaA", c)) {
    format += c;
    std::snprintf(text, sizeof text, format.c_str(), va_arg(args.list, double));
  } else if (c == 'p') {
    std::snprintf(text, sizeof text, "%0*llX", static_cast<int>(sizeof(void*) * 2),
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(va_arg(args.list, void*))));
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
    std::snprintf(text, sizeof text, format.c_str(), value);
  }
  std::u16string out;
  for (const char* t = text; *t; ++t) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*t)));
  return out;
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

bool formatEach(std::u16string& out, const WCHAR* format, Args& args) {
  for (const WCHAR* p = format; *p;) {
    if (*p != u'%') {
      out.push_back(*p++);
      continue;
    }
    ++p;
    if (*p == u'%') {
      out.push_back(*p++);
      continue;
    }
    Spec spec;
    if (!parseSpec(p, spec, args)) return false;
    switch (spec.conversion) {
      case 's':
      case 'S': {
        const bool wide = spec.size == Spec::Size::Long32 || (spec.conversion == 's' && spec.size != Spec::Size::Short);
        pad(out, textArgument(spec, args, wide), spec);
        break;
      }
      case 'c':
      case 'C': {
        const auto c = static_cast<char16_t>(va_arg(args.list, int));
        const bool wide = spec.size == Spec::Size::Long32 || (spec.conversion == 'c' && spec.size != Spec::Size::Short);
        pad(out, std::u16string(1, wide ? c : static_cast<char16_t>(static_cast<unsigned char>(c))), spec);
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
        out += narrowNumber(spec, args);
        break;
      default:
        return false;
    }
  }
  return true;
}

// Formats the whole text; false for a malformed format.
bool formatAll(std::u16string& out, const WCHAR* format, va_list list) {
  Args args;
  va_copy(args.list, list);
  const bool ok = formatEach(out, format, args);
  va_end(args.list);
  return ok;
}

}  // namespace

extern "C" {

int _vsnwprintf(WCHAR* buffer, std::size_t count, const WCHAR* format, va_list args) {
  std::u16string text;
  if (!format || !formatAll(text, format, args)) return -1;
  // No buffer and no room: the length the text needs.
  if (!buffer) return count == 0 ? static_cast<int>(text.size()) : -1;
  const std::size_t n = text.size() < count ? text.size() : count;
  std::memcpy(buffer, text.data(), n * sizeof(WCHAR));
  if (text.size() >= count) return text.size() == count ? static_cast<int>(count) : -1;
  buffer[n] = u'\0';
  return static_cast<int>(n);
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
  std::u16string text;
  const bool ok = formatAll(text, format, args);
  va_end(args);
  if (!ok || !buffer || text.size() >= count) {
    if (buffer && count) buffer[0] = u'\0';
    return -1;
  }
  std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  return static_cast<int>(text.size());
}

}  // extern "C"

namespace kr {

std::u16string vformatWide(const WCHAR* format, va_list args) {
  std::u16string text;
  formatAll(text, format, args);
  return text;
}

std::u16string formatWide(const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  auto text = vformatWide(format, args);
  va_end(args);
  return text;
}

}  // namespace kr
