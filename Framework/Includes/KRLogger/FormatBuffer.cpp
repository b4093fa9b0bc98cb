/*
 * Runs the printf formatters as repeatable passes, so that the growing-buffer loop can format the
 * same arguments again with more room.
 */
#include "KRLogger/FormatBuffer.h"

#include <cstdio>

#include "crt/WideFormat.h"

int NarrowFormatPass(char* buffer, std::size_t room, const char* format, va_list args) {
  // A pass uses up its va_list, and another may follow with a larger room, so it works on a copy
  // and leaves args as they were.
  va_list pass;
  va_copy(pass, args);
  const int result = std::vsnprintf(buffer, room, format, pass);
  va_end(pass);
  return result;
}

int WideFormatPass(char16_t* buffer, std::size_t room, const char16_t* format, va_list args) {
  va_list pass;
  va_copy(pass, args);
  const int result = _vsnwprintf(buffer, room, format, pass);
  va_end(pass);
  return result;
}

std::optional<std::string> FormatNarrow(const char* format, va_list args) {
  return FormatGrowing<char>(
      [&](char* buffer, std::size_t room) { return NarrowFormatPass(buffer, room, format, args); });
}

std::optional<std::u16string> FormatWide(const char16_t* format, va_list args) {
  return FormatGrowing<char16_t>(
      [&](char16_t* buffer, std::size_t room) { return WideFormatPass(buffer, room, format, args); });
}
