/*
 * Checks turning bytes into hex text and back. Decoding takes the buffer's room in its size
 * argument and returns there the number of bytes the text needs, whether or not it succeeds, so a
 * caller can ask first and allocate after.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "system/HexText.h"

namespace {

using Bytes = std::vector<BYTE>;

TEST(HexText, EncodesUpperCaseHighNibbleFirst) {
  const BYTE bytes[] = {0x00, 0xAB, 0x7F};
  EXPECT_EQ(HexEncode(bytes, 3), u"00AB7F");
  EXPECT_EQ(HexEncode(bytes, 0), u"");
}

TEST(HexText, DecodesEitherCase) {
  for (const char16_t* text : {u"00ab7f", u"00AB7F", u"00aB7F"}) {
    // The buffer starts with ones so that the decoded zero byte is seen to be written.
    BYTE buffer[3] = {1, 1, 1};
    DWORD size = sizeof buffer;
    ASSERT_TRUE(HexDecode(text, buffer, size));
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(Bytes(buffer, buffer + 3), (Bytes{0x00, 0xAB, 0x7F}));
  }
}

TEST(HexText, RefusesOddTextsAndShortBuffersWithTheSizeNeeded) {
  struct Case {
    const char* what;
    std::u16string text;
    DWORD room;
    bool buffer;
    bool ok;
    DWORD size;
  };
  // An odd length is rounded up for the size, five digits giving 3, but is refused even with room
  // for it. With more room than needed, the size comes down from 8 to 3.
  const std::vector<Case> cases = {
      {"odd length", u"00AB7", 3, true, false, 3},  {"buffer too small", u"00AB7F", 2, true, false, 3},
      {"no buffer", u"00AB7F", 3, false, false, 3}, {"exact room", u"00AB7F", 3, true, true, 3},
      {"more room", u"00AB7F", 8, true, true, 3},   {"empty text", u"", 0, true, true, 0},
  };
  for (const auto& c : cases) {
    BYTE buffer[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    DWORD size = c.room;
    EXPECT_EQ(HexDecode(c.text, c.buffer ? buffer : nullptr, size), c.ok) << c.what;
    EXPECT_EQ(size, c.size) << c.what;
    if (!c.ok) {
      EXPECT_EQ(buffer[0], 0xEE) << c.what << ": nothing is written";
    }
  }
}

// Each pair is scanned as the run time's "%2hhx" reads text from there on.
TEST(HexText, ScansEachPairAsTheFormattedScanReadsIt) {
  struct Case {
    std::u16string text;
    Bytes bytes;
  };
  // A pair without a hex digit in front gives 0 and does not fail the call. In " 7A " the first
  // scan skips the space and reads 7A; the second starts at the A, two characters in, and gives
  // 0A. A sign is accepted, so "-1" becomes 0xFF.
  const std::vector<Case> cases = {
      {u"zz", {0x00}},         {u"7z", {0x07}}, {u"z7", {0x00}}, {u" 7", {0x07}},
      {u" 7A ", {0x7A, 0x0A}}, {u"-1", {0xFF}}, {u"0x", {0x00}}, {u"F\t", {0x0F}},
  };
  for (const auto& c : cases) {
    Bytes buffer(c.bytes.size(), 0xEE);
    DWORD size = static_cast<DWORD>(buffer.size());
    ASSERT_TRUE(HexDecode(c.text, buffer.data(), size));
    EXPECT_EQ(buffer, c.bytes) << std::string(c.text.begin(), c.text.end());
  }
}

}  // namespace
