// A product version of four parts (major, minor, build, revision), read from
// "%d.%d.%d.%d" text and ordered part by part, major first, as unsigned numbers.
#pragma once

#include <cstdint>
#include <string>

class CVersionNumber {
 public:
  CVersionNumber() = default;
  // Clears the parts, then reads the text as Parse does.
  explicit CVersionNumber(std::u16string text);

  // Reads the parts the text gives, in order, up to the first character that does not fit
  // the form; parts not read keep their values. True only when all four were read.
  // A number is read as a signed decimal and kept as its 32-bit pattern (-1 is
  // 4294967295); digits beyond 32 bits wrap, so 4294967296 reads as 0.
  bool Parse(std::u16string text);

  bool operator<(const CVersionNumber& other) const;

  std::uint32_t m_major = 0;
  std::uint32_t m_minor = 0;
  std::uint32_t m_build = 0;
  std::uint32_t m_revision = 0;
};
