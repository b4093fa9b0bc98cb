#include <gtest/gtest.h>

#include <ostream>
#include <type_traits>
#include <vector>

#include "KRLogger/FormatBuffer.h"

namespace {

// Formats through the real narrow or wide pass and notes the room of every pass.
struct RecordedFormat {
  std::vector<std::size_t> rooms;

  template <class Char>
  std::optional<std::basic_string<Char>> operator()(const Char* format, ...) {
    va_list args;
    va_start(args, format);
    auto text = FormatGrowing<Char>([&](Char* buffer, std::size_t room) {
      rooms.push_back(room);
      if constexpr (std::is_same_v<Char, char>)
        return NarrowFormatPass(buffer, room, format, args);
      else
        return WideFormatPass(buffer, room, format, args);
    });
    va_end(args);
    return text;
  }
};

struct GrowthCase {
  std::size_t length;
  std::vector<std::size_t> rooms;
};

// Shown in test output by its name.
void PrintTo(const GrowthCase& c, std::ostream* out) { *out << "length " << c.length; }

std::string LengthName(const ::testing::TestParamInfo<GrowthCase>& info) {
  return "Length" + std::to_string(info.param.length);
}

class NarrowGrowth : public ::testing::TestWithParam<GrowthCase> {};
class WideGrowth : public ::testing::TestWithParam<GrowthCase> {};

TEST_P(NarrowGrowth, PassesUntilTheMessageFits) {
  const std::string message(GetParam().length, 'x');
  RecordedFormat format;
  EXPECT_EQ(format("%s", message.c_str()), message);
  EXPECT_EQ(format.rooms, GetParam().rooms);
}

// C99 counting gives the length at once: one further pass at most.
INSTANTIATE_TEST_SUITE_P(Lengths, NarrowGrowth,
                         ::testing::Values(GrowthCase{0, {150}}, GrowthCase{149, {150}}, GrowthCase{150, {150, 151}},
                                           GrowthCase{1000, {150, 1001}}),
                         LengthName);

TEST_P(WideGrowth, PassesUntilTheMessageFits) {
  const std::u16string message(GetParam().length, u'x');
  RecordedFormat format;
  EXPECT_EQ(format(u"%s", message.c_str()), message);
  EXPECT_EQ(format.rooms, GetParam().rooms);
}

// The count-limited wide form only says "does not fit": the room doubles, and a message
// that exactly fills the room needs one more pass.
INSTANTIATE_TEST_SUITE_P(Lengths, WideGrowth,
                         ::testing::Values(GrowthCase{149, {150}}, GrowthCase{150, {150, 151}},
                                           GrowthCase{300, {150, 300, 301}}, GrowthCase{1000, {150, 300, 600, 1200}}),
                         LengthName);

TEST(FormatGrowing, AFormatThatFailsAtEverySizeStopsAtTheBound) {
  std::vector<std::size_t> rooms;
  const auto text = FormatGrowing<char>([&](char*, std::size_t room) {
    rooms.push_back(room);
    return -1;
  });
  EXPECT_FALSE(text.has_value());
  ASSERT_FALSE(rooms.empty());
  EXPECT_EQ(rooms.front(), kFirstFormatRoom);
  EXPECT_EQ(rooms.back(), kMaxFormatRoom);
  EXPECT_LT(rooms.size(), 20u);
}

TEST(FormatGrowing, MessagesBeyondTheBoundAreCutToIt) {
  const std::string narrow(kMaxFormatRoom + 10, 'n');
  const std::u16string wide(kMaxFormatRoom + 10, u'w');
  RecordedFormat format;
  EXPECT_EQ(format("%s", narrow.c_str()), narrow.substr(0, kMaxFormatRoom - 1));
  EXPECT_EQ(format.rooms.back(), kMaxFormatRoom);
  EXPECT_EQ(format(u"%s", wide.c_str()), wide.substr(0, kMaxFormatRoom));
  EXPECT_EQ(format.rooms.back(), kMaxFormatRoom);
}

}  // namespace
