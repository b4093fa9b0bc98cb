// Printf-style formatting into a buffer that grows until the whole message fits.
#pragma once

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <optional>
#include <string>

// The room of the first pass, in characters of the format's width; most messages fit.
inline constexpr std::size_t kFirstFormatRoom = 150;
// The largest room tried: a format that still fails is cut to what its last pass wrote.
inline constexpr std::size_t kMaxFormatRoom = std::size_t{1} << 20;

// One pass of a formatter with room characters as its limit. Narrow passes count as C99's
// vsnprintf does (the full length, negative only on a formatting error); wide passes as
// the count-limited wide form (negative when the message does not fit, the length when
// it exactly fills the room).
int NarrowFormatPass(char* buffer, std::size_t room, const char* format, va_list args);
int WideFormatPass(char16_t* buffer, std::size_t room, const char16_t* format, va_list args);

// Runs pass(buffer, room) from kFirstFormatRoom on: a negative result doubles the room, a
// result at or beyond the room makes the room the result plus one. Past kMaxFormatRoom the
// text is cut to what the last pass wrote, or nothing when it wrote nothing.
template <class Char, class Pass>
std::optional<std::basic_string<Char>> FormatGrowing(Pass&& pass) {
  std::size_t room = kFirstFormatRoom;
  for (;;) {
    std::basic_string<Char> text(room + 1, Char());
    const int result = pass(text.data(), room);
    if (result >= 0 && static_cast<std::size_t>(result) < room) {
      text.resize(static_cast<std::size_t>(result));
      return text;
    }
    if (room >= kMaxFormatRoom) {
      text.resize(std::char_traits<Char>::length(text.c_str()));
      if (text.empty()) return std::nullopt;
      return text;
    }
    room = result < 0 ? room * 2 : static_cast<std::size_t>(result) + 1;
    room = std::min(room, kMaxFormatRoom);
  }
}

std::optional<std::string> FormatNarrow(const char* format, va_list args);
std::optional<std::u16string> FormatWide(const char16_t* format, va_list args);
