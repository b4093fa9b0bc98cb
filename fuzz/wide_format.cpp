// The wide printf formatter with any flags, width, precision and argument of each
// conversion: input byte 0 picks the conversion, the text up to the next zero byte gives
// its flags, width and precision, and the bytes after it the argument and the buffer's size.
#include <cstring>
#include <string>

#include "FuzzInput.h"
#include "crt/WideFormat.h"

namespace {

enum class Argument { Int, LongLong, Double, WideText, NarrowText, Character };

struct Conversion {
  const char16_t* text;
  Argument argument;
};

constexpr Conversion kConversions[] = {
    {u"d", Argument::Int},         {u"i", Argument::Int},       {u"u", Argument::Int},
    {u"x", Argument::Int},         {u"X", Argument::Int},       {u"o", Argument::Int},
    {u"hd", Argument::Int},        {u"lu", Argument::Int},      {u"lld", Argument::LongLong},
    {u"I64x", Argument::LongLong}, {u"Iu", Argument::LongLong}, {u"zd", Argument::LongLong},
    {u"e", Argument::Double},      {u"f", Argument::Double},    {u"g", Argument::Double},
    {u"G", Argument::Double},      {u"a", Argument::Double},    {u"s", Argument::WideText},
    {u"ls", Argument::WideText},   {u"ws", Argument::WideText}, {u"S", Argument::NarrowText},
    {u"hs", Argument::NarrowText}, {u"c", Argument::Character}, {u"hc", Argument::Character},
    {u"C", Argument::Character},
};

// Flags, width and precision in their order, read from the input as far as it fits
// that order. A width may pass INT_MAX; a precision is kept to five digits, as the text it
// asks for is made whole.
std::u16string specText(const std::string& given) {
  std::size_t at = 0;
  std::u16string spec;
  const auto take = [&](auto fits, std::size_t most) {
    for (std::size_t n = 0; n < most && at < given.size() && fits(given[at]); ++n) spec += given[at++];
  };
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  take([](char c) { return std::strchr("-+ #0", c) != nullptr && c != 0; }, 8);
  take(isDigit, 12);
  take([](char c) { return c == '.'; }, 1);
  take(isDigit, 5);
  return spec;
}

template <typename T>
T argumentValue(const std::string& bytes) {
  T value{};
  std::memcpy(&value, bytes.data(), std::min(sizeof value, bytes.size()));
  return value;
}

// _snwprintf into a buffer of count characters agrees with the length the text needs, and
// with the whole text as formatWide gives it where that is small enough to hold.
template <typename... Value>
void formatBoth(const std::u16string& format, std::size_t count, Value... values) {
  const int needed = _snwprintf(nullptr, 0, format.c_str(), values...);
  std::u16string buffer(count, u'\0');
  const int written = _snwprintf(buffer.data(), count, format.c_str(), values...);
  // What fits is written and counted; a longer text, or one the run time cannot give, is -1.
  const int expected = needed >= 0 && static_cast<std::size_t>(needed) <= count ? needed : -1;
  if (written != expected) __builtin_trap();
  if (needed < 0 || needed > 100000) return;
  const std::u16string whole = kr::formatWide(format.c_str(), values...);
  if (whole.size() != static_cast<std::size_t>(needed) ||
      buffer.compare(0, std::min(whole.size(), count), whole, 0, count) != 0)
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const Conversion& conversion = kConversions[data[0] % std::size(kConversions)];
  const auto parts = kr::fuzz::zeroSeparated(data + 1, size - 1);
  const std::u16string format = u"<%" + specText(parts[0]) + conversion.text + u">";
  const std::string rest = parts.size() > 1 ? parts[1] : "";
  const std::size_t count = rest.empty() ? 0 : static_cast<unsigned char>(rest[0]);
  const std::string argument = rest.empty() ? "" : rest.substr(1);
  switch (conversion.argument) {
    case Argument::Int:
      formatBoth(format, count, argumentValue<int>(argument));
      break;
    case Argument::LongLong:
      formatBoth(format, count, argumentValue<long long>(argument));
      break;
    case Argument::Double:
      formatBoth(format, count, argumentValue<double>(argument));
      break;
    case Argument::WideText:
      formatBoth(format, count,
                 kr::fuzz::wideText(reinterpret_cast<const std::uint8_t*>(argument.data()), argument.size()).c_str());
      break;
    case Argument::NarrowText:
      formatBoth(format, count, argument.c_str());
      break;
    case Argument::Character:
      formatBoth(format, count, static_cast<int>(argumentValue<char16_t>(argument)));
      break;
  }
  return 0;
}
