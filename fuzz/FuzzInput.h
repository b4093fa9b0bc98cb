// Ways of reading a fuzz input as the texts a parser takes.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kr::fuzz {

// The input as UTF-16 code units, little-endian pairs of bytes (an odd last byte dropped).
inline std::u16string wideText(const std::uint8_t* data, std::size_t size) {
  std::u16string text(size / 2, u'\0');
  std::memcpy(text.data(), data, text.size() * sizeof(char16_t));
  return text;
}

// The input cut at each zero byte: the texts of a command line, as the host receives them.
inline std::vector<std::string> zeroSeparated(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> parts(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0)
      parts.emplace_back();
    else
      parts.back() += static_cast<char>(data[i]);
  }
  return parts;
}

}  // namespace kr::fuzz
