/*
 * Converts date-times to and from text. Parsing moves one position through the text with small
 * readers that advance it only on success, then checks the ranges and builds the value. The
 * fraction is held in nanoseconds, of which the text output shows whole milliseconds.
 */
#include "sqlkit/DateText.h"

#include <cstdio>

namespace kr::sqlkit {

namespace {

// Reads exactly `digits` decimal digits at pos.
bool readNumber(std::string_view text, std::size_t& pos, int digits, int& out) {
  if (pos + digits > text.size()) return false;
  out = 0;
  for (int i = 0; i < digits; ++i) {
    const char c = text[pos + i];
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  pos += digits;
  return true;
}

bool expect(std::string_view text, std::size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

}  // namespace

std::string formatDateTime(const SADateTime& value) {
  std::string text = formatStoredDateTime(value);
  // Cuts the four characters ".000". A fraction below one millisecond, such as 999999, is cut as
  // well.
  if (value.Fraction() / 1000000u == 0) text.resize(text.size() - 4);
  return text;
}

std::string formatStoredDateTime(const SADateTime& value) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03u", value.GetYear(), value.GetMonth(),
                value.GetDay(), value.GetHour(), value.GetMinute(), value.GetSecond(), value.Fraction() / 1000000u);
  return buffer;
}

std::optional<SADateTime> parseDateTime(std::string_view text) {
  std::size_t pos = 0;
  int year, month, day, hour = 0, minute = 0, second = 0;
  if (!readNumber(text, pos, 4, year) || !expect(text, pos, '-') || !readNumber(text, pos, 2, month) ||
      !expect(text, pos, '-') || !readNumber(text, pos, 2, day))
    return std::nullopt;
  unsigned fraction = 0;
  if (pos < text.size()) {
    if (text[pos] != ' ' && text[pos] != 'T') return std::nullopt;
    ++pos;
    if (!readNumber(text, pos, 2, hour) || !expect(text, pos, ':') || !readNumber(text, pos, 2, minute))
      return std::nullopt;
    // Seconds may be missing, but a colon must be followed by two digits.
    if (expect(text, pos, ':') && !readNumber(text, pos, 2, second)) return std::nullopt;
    if (expect(text, pos, '.')) {
      // The first digit is worth 100000000 ns, so ".25" gives 200000000 + 50000000. After nine
      // digits the scale is 0, and further digits are read without effect.
      unsigned scale = 100000000u;
      for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos, scale /= 10)
        fraction += static_cast<unsigned>(text[pos] - '0') * scale;
    }
    // Anything left over makes the whole text invalid.
    if (pos != text.size()) return std::nullopt;
  }
  // Checked here because the SADateTime constructor would roll an hour of 24 over into the next
  // day instead of refusing it.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  SADateTime value(year, month, day, hour, minute, second);
  value.Fraction() = fraction;
  return value;
}

}  // namespace kr::sqlkit
