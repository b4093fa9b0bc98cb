#include "win32/RegistryFormat.h"

#include <strings.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "crt/Utf.h"
#include "win32/Registry.h"

namespace kr::win32 {

namespace {

struct TypeName {
  DWORD type;
  const char* name;
};

constexpr TypeName kTypes[] = {{REG_NONE, "REG_NONE"},     {REG_SZ, "REG_SZ"},       {REG_EXPAND_SZ, "REG_EXPAND_SZ"},
                               {REG_BINARY, "REG_BINARY"}, {REG_DWORD, "REG_DWORD"}, {REG_MULTI_SZ, "REG_MULTI_SZ"},
                               {REG_QWORD, "REG_QWORD"}};

std::u16string wideOf(const std::vector<std::uint8_t>& data) {
  std::u16string text(data.size() / 2, u'\0');
  std::memcpy(text.data(), data.data(), text.size() * 2);
  return text;
}

std::vector<std::uint8_t> bytesOf(const std::u16string& text) {
  std::vector<std::uint8_t> bytes(text.size() * 2);
  std::memcpy(bytes.data(), text.data(), bytes.size());
  return bytes;
}

std::optional<std::uint64_t> parseNumber(const std::string& text, std::uint64_t max) {
  if (text.empty()) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const auto value = std::strtoull(text.c_str(), &end, 0);
  if (errno || *end || text[0] == '-' || value > max) return std::nullopt;
  return value;
}

template <typename Int>
std::vector<std::uint8_t> littleEndian(Int value) {
  std::vector<std::uint8_t> bytes(sizeof(Int));
  std::memcpy(bytes.data(), &value, sizeof(Int));
  return bytes;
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
      if (auto end = text.find(u'\0'); end != std::u16string::npos) text.resize(end);
      return toUtf8(text);
    }
    case REG_MULTI_SZ: {
      auto text = wideOf(data);
      while (!text.empty() && text.back() == u'\0') text.pop_back();
      std::string out;
      for (char16_t c : text) out += c == u'\0' ? std::string("\\0") : toUtf8(std::u16string(1, c));
      return out;
    }
    case REG_DWORD:
      if (data.size() == 4) {
        DWORD value;
        std::memcpy(&value, data.data(), 4);
        char text[16];
        std::snprintf(text, sizeof text, "0x%x", value);
        return text;
      }
      break;
    case REG_QWORD:
      if (data.size() == 8) {
        std::uint64_t value;
        std::memcpy(&value, data.data(), 8);
        char text[24];
        std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
        return text;
      }
      break;
    default:
      break;
  }
  std::string hex;
  for (std::uint8_t byte : data) {
    hex += digits[byte >> 4];
    hex += digits[byte & 15];
  }
  return hex;
}

std::optional<std::vector<std::uint8_t>> parseRegistryData(DWORD type, const std::string& text) {
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
      auto wide = fromUtf8(text);
      wide.push_back(u'\0');
      return bytesOf(wide);
    }
    case REG_MULTI_SZ: {
      std::u16string wide;
      std::size_t start = 0;
      while (start <= text.size() && !text.empty()) {
        std::size_t end = text.find("\\0", start);
        if (end == std::string::npos) end = text.size();
        wide += fromUtf8(text.substr(start, end - start));
        wide.push_back(u'\0');
        start = end + 2;
      }
      wide.push_back(u'\0');
      return bytesOf(wide);
    }
    case REG_DWORD:
      if (auto value = parseNumber(text.empty() ? "0" : text, 0xFFFFFFFFu))
        return littleEndian(static_cast<DWORD>(*value));
      return std::nullopt;
    case REG_QWORD:
      if (auto value = parseNumber(text.empty() ? "0" : text, ~0ull)) return littleEndian(*value);
      return std::nullopt;
    default: {
      if (text.size() % 2) return std::nullopt;
      std::vector<std::uint8_t> bytes;
      for (std::size_t i = 0; i < text.size(); i += 2) {
        const auto byte = parseNumber("0x" + text.substr(i, 2), 0xFF);
        if (!byte || !std::isxdigit(static_cast<unsigned char>(text[i])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 1])))
          return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(*byte));
      }
      return bytes;
    }
  }
}

}  // namespace kr::win32
