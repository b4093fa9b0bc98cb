/*
 * Translates registry types to and from their names, and registry data between stored bytes and
 * the text a user types or sees. Formatting and parsing each switch on the type and hand the work
 * to small helpers, with UTF-16 as the step between UTF-8 text and string bytes. Parsing reports
 * bad input as an empty optional, while formatting always yields text and falls back to a hex
 * dump. No state is kept between calls beyond constant tables.
 */
#include "win32/RegistryFormat.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "crt/Utf.h"
#include "win32/Registry.h"

namespace kr::win32 {

namespace {

struct TypeName {
  DWORD type;
  const char* name;
};

// Both lookups take the first match, so the order matters: REG_DWORD is listed twice, and its
// plain name must stay ahead of the little-endian alias to be the one registryTypeName returns.
// The alias serves only parsing.
constexpr TypeName kTypes[] = {
    {REG_NONE, "REG_NONE"},         {REG_SZ, "REG_SZ"},       {REG_EXPAND_SZ, "REG_EXPAND_SZ"},
    {REG_BINARY, "REG_BINARY"},     {REG_DWORD, "REG_DWORD"}, {kRegDwordBigEndian, "REG_DWORD_BIG_ENDIAN"},
    {REG_MULTI_SZ, "REG_MULTI_SZ"}, {REG_QWORD, "REG_QWORD"}, {REG_DWORD, "REG_DWORD_LITTLE_ENDIAN"}};

// Stored data may have any length, so an odd last byte is dropped: 5 bytes give 2 characters.
// Terminating zeros are kept for the caller to deal with.
std::u16string wideOf(const std::vector<std::uint8_t>& data) {
  std::u16string text(data.size() / 2, u'\0');
  if (!text.empty()) std::memcpy(text.data(), data.data(), text.size() * 2);
  return text;
}

// Adds no terminator; callers append the zeros their type needs before converting.
std::vector<std::uint8_t> bytesOf(const std::u16string& text) {
  std::vector<std::uint8_t> bytes(text.size() * 2);
  if (!bytes.empty()) std::memcpy(bytes.data(), text.data(), bytes.size());
  return bytes;
}

// Gives nothing for an empty string, a character that is no digit of the base, or a value beyond
// 64 bits.
std::optional<std::uint64_t> digitsValue(std::string_view digits, unsigned base) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    // The casts to unsigned char are needed because the cctype functions are undefined for
    // negative char values, which bytes of UTF-8 text can be.
    const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                      : base == 16 && std::isxdigit(static_cast<unsigned char>(c))
                          ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                          : -1;
    if (digit < 0) return std::nullopt;
    // Tests for overflow before multiplying. In base 10 with 1844674407370955161 read so far, a
    // next digit 5 still fits, but for 6 the limit drops to 1844674407370955160 and the number is
    // refused.
    if (value > (~0ull - static_cast<unsigned>(digit)) / base) return std::nullopt;
    value = value * base + static_cast<unsigned>(digit);
  }
  return value;
}

// Hexadecimal after 0x, else decimal (a leading 0 is no octal prefix); a decimal number
// may be negative and then wraps as an unsigned 64-bit one.
std::optional<std::uint64_t> parseNumber(std::string_view text, std::uint64_t max) {
  std::optional<std::uint64_t> value;
  // A bare 0x leaves no digits behind the prefix, so digitsValue refuses it.
  if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    value = digitsValue(text.substr(2), 16);
  else if (!text.empty() && text[0] == '-') {
    value = digitsValue(text.substr(1), 10);
    // Unsigned subtraction is defined to wrap, so -1 becomes 0xFFFFFFFFFFFFFFFF. The range test
    // below then turns it down for a 32-bit type and lets it pass for REG_QWORD.
    if (value) value = 0 - *value;
  } else
    value = digitsValue(text, 10);
  if (!value || *value > max) return std::nullopt;
  return value;
}

template <typename Int>
std::vector<std::uint8_t> littleEndian(Int value) {
  std::vector<std::uint8_t> bytes(sizeof(Int));
  std::memcpy(bytes.data(), &value, sizeof(Int));
  return bytes;
}

// ABC is padded to 0ABC and gives the bytes 0A BC. Empty text is valid and gives empty data; one
// bad digit refuses the whole text.
std::optional<std::vector<std::uint8_t>> parseBinary(const std::string& text) {
  // An odd count of digits is read as if it began with a 0.
  const std::string digits = text.size() % 2 ? "0" + text : text;
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    const auto byte = digitsValue(std::string_view(digits).substr(i, 2), 16);
    if (!byte) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(*byte));
  }
  return bytes;
}

// The separator must not be empty, or the search would find it at the same place forever;
// parseMultiString checks this first. The result has at least one part, and text ending in a
// separator yields an empty last part.
std::vector<std::u16string> splitAt(const std::u16string& text, const std::u16string& separator) {
  std::vector<std::u16string> parts;
  std::size_t start = 0;
  for (auto end = text.find(separator); end != std::u16string::npos; end = text.find(separator, start)) {
    parts.push_back(text.substr(start, end - start));
    start = end + separator.size();
  }
  parts.push_back(text.substr(start));
  return parts;
}

// Each string ends in a zero and the list in one more. A separator at the very end closes
// the last string; a lone separator stands for one empty string. An empty string anywhere
// else would end the list early for every reader, so it is refused.
std::optional<std::vector<std::uint8_t>> parseMultiString(const std::string& text, const std::string& separator) {
  const auto wide = fromUtf8(text);
  const auto mark = fromUtf8(separator);
  // Empty text is the empty list, stored as a single zero. It is handled before the separator is
  // looked at, so it is accepted with any separator.
  if (wide.empty()) return bytesOf(std::u16string(1, u'\0'));
  if (mark.empty()) return std::nullopt;
  auto parts = splitAt(wide, mark);
  // With \0 as separator, a\0 splits into "a" and "" and keeps just "a". A lone \0 splits into two
  // empty parts and keeps one, which the size test in the loop then lets through.
  if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
  std::u16string list;
  for (const auto& part : parts) {
    if (part.empty() && parts.size() > 1) return std::nullopt;
    list += part;
    list.push_back(u'\0');
  }
  list.push_back(u'\0');
  return bytesOf(list);
}

std::vector<std::uint8_t> terminatedString(const std::string& text) {
  auto wide = fromUtf8(text);
  wide.push_back(u'\0');
  return bytesOf(wide);
}

// The caller must have checked that the data holds 8 bytes for REG_QWORD or 4 for the other types,
// as the copies read that many. The longest result, 0x and 16 digits with its terminator, takes 19
// of the 24 characters.
std::string formatNumber(DWORD type, const std::vector<std::uint8_t>& data) {
  char text[24];
  if (type == REG_QWORD) {
    std::uint64_t value;
    std::memcpy(&value, data.data(), 8);
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  } else {
    DWORD value;
    std::memcpy(&value, data.data(), 4);
    std::snprintf(text, sizeof text, "0x%x", value);
  }
  return text;
}

}  // namespace

const char* registryTypeName(DWORD type) {
  for (const auto& entry : kTypes)
    if (entry.type == type) return entry.name;
  return "REG_UNKNOWN";
}

std::optional<DWORD> parseRegistryType(const std::string& name) {
  for (const auto& entry : kTypes)
    if (strcasecmp(entry.name, name.c_str()) == 0) return entry.type;
  return std::nullopt;
}

std::string formatRegistryValue(DWORD type, const std::vector<std::uint8_t>& data) {
  static const char* digits = "0123456789ABCDEF";
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
      auto text = wideOf(data);
      // Text ends at the first zero, so whatever is stored behind it is not shown. Data without a
      // terminator is shown whole.
      if (auto end = text.find(u'\0'); end != std::u16string::npos) text.resize(end);
      return toUtf8(text);
    }
    case REG_MULTI_SZ: {
      auto text = wideOf(data);
      while (!text.empty() && text.back() == u'\0') text.pop_back();
      std::string out;
      // After the closing zeros are gone, a zero left over separates two strings and is written as
      // a backslash and a 0, so the list of a and b reads a\0b.
      for (char16_t c : text) out += c == u'\0' ? std::string("\\0") : toUtf8(std::u16string(1, c));
      return out;
    }
    case REG_DWORD:
    case kRegDwordBigEndian:
      // Data of the wrong length for a number breaks out of the switch and is shown as hex below.
      if (data.size() == 4) return formatNumber(type, data);
      break;
    case REG_QWORD:
      if (data.size() == 8) return formatNumber(type, data);
      break;
    default:
      break;
  }
  // Also reached for REG_NONE and unknown types. Bytes appear in stored order, high digit first:
  // 0x3F gives 3F.
  std::string hex;
  for (std::uint8_t byte : data) {
    hex += digits[byte >> 4];
    hex += digits[byte & 15];
  }
  return hex;
}

std::optional<std::vector<std::uint8_t>> parseRegistryData(DWORD type, const std::string& text,
                                                           const std::string& separator) {
  switch (type) {
    case REG_NONE:
    case REG_SZ:
    case REG_EXPAND_SZ:
      return terminatedString(text);
    case REG_MULTI_SZ:
      return parseMultiString(text, separator);
    case REG_DWORD:
    case kRegDwordBigEndian:
      // The limit passed to parseNumber makes the narrowing cast lossless.
      if (auto value = parseNumber(text, 0xFFFFFFFFu)) return littleEndian(static_cast<DWORD>(*value));
      return std::nullopt;
    case REG_QWORD:
      if (auto value = parseNumber(text, ~0ull)) return littleEndian(*value);
      return std::nullopt;
    case REG_BINARY:
      return parseBinary(text);
    default:
      return std::nullopt;
  }
}

}  // namespace kr::win32
