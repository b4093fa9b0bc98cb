// Values shown as Windows' reg tool shows them, whatever bytes a program stored.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "win32/Registry.h"
#include "win32/RegistryFormat.h"

namespace {

TEST(RegistryFormatTest, ShowsStoredBytesOfAnyLengthForEachType) {
  struct Case {
    DWORD type;
    std::vector<std::uint8_t> data;
    const char* shown;
  };
  const Case cases[] = {
      // A program may store a string type with no bytes at all.
      {REG_SZ, {}, ""},
      {REG_EXPAND_SZ, {}, ""},
      {REG_MULTI_SZ, {}, ""},
      {REG_SZ, {'a', 0}, "a"},
      {REG_SZ, {'a', 0, 0, 0, 'b', 0}, "a"},
      {REG_MULTI_SZ, {'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0}, "a\\0b"},
      {REG_DWORD, {0xff, 0xa0, 0, 0}, "0xa0ff"},
      {REG_DWORD, {0xff, 0xa0}, "FFA0"},
      {kr::win32::kRegDwordBigEndian, {0xc8, 1, 0, 0}, "0x1c8"},
      {REG_QWORD, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, "0xffffffffffffffff"},
      {REG_BINARY, {}, ""},
      {REG_NONE, {'T', 0, 0, 0}, "54000000"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(kr::win32::formatRegistryValue(c.type, c.data), c.shown) << c.type << " " << c.data.size();
}

}  // namespace
