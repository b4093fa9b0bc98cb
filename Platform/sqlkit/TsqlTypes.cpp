/*
 * Describes the T-SQL types and converts SQLite cells into them as the server would. A caller
 * looks a type up by name with tsqlType(), may adjust its length, and passes it to convert(),
 * which picks a helper by the type's family. Text input goes through integerOf() and floatOf(), or
 * the date and GUID parsers, and a value that does not fit or parse leaves as an SAException.
 * There is no mutable shared state, so calls may come in any order.
 */
#include "sqlkit/TsqlTypes.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "crt/Utf.h"
#include "crt/WideString.h"
#include "sqlkit/DateText.h"
#include "sqlkit/KitErrors.h"

namespace kr::sqlkit {

namespace {

constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();

// The numbers after the family are the smallest and largest value, used for Integer and Bit. For
// text the two flags are fixed length and Unicode, followed by the length: 1 is what a varchar
// without a size gets, and 0 means no limit.
const TsqlType kTypes[] = {
    {u"int", TypeFamily::Integer, -2147483648LL, 2147483647LL},
    {u"integer", TypeFamily::Integer, -2147483648LL, 2147483647LL},
    {u"bigint", TypeFamily::Integer, kInt64Min, kInt64Max},
    {u"smallint", TypeFamily::Integer, -32768, 32767},
    {u"tinyint", TypeFamily::Integer, 0, 255},
    {u"bit", TypeFamily::Bit, 0, 1},
    {u"varchar", TypeFamily::Text, 0, 0, false, false, 1},
    {u"nvarchar", TypeFamily::Text, 0, 0, false, true, 1},
    {u"char", TypeFamily::Text, 0, 0, true, false, 1},
    {u"nchar", TypeFamily::Text, 0, 0, true, true, 1},
    {u"text", TypeFamily::Text, 0, 0, false, false, 0},
    {u"ntext", TypeFamily::Text, 0, 0, false, true, 0},
    {u"sysname", TypeFamily::Text, 0, 0, false, true, 128},
    {u"uniqueidentifier", TypeFamily::Guid},
    {u"datetime", TypeFamily::DateTime},
    {u"datetime2", TypeFamily::DateTime},
    {u"smalldatetime", TypeFamily::DateTime},
    {u"date", TypeFamily::DateTime},
    {u"float", TypeFamily::Float},
    {u"real", TypeFamily::Float},
    {u"decimal", TypeFamily::Exact},
    {u"numeric", TypeFamily::Exact},
    {u"money", TypeFamily::Exact},
    {u"varbinary", TypeFamily::Binary},
    {u"binary", TypeFamily::Binary},
    {u"image", TypeFamily::Binary},
};

std::u16string quoted(const std::u16string& text) { return u"'" + text + u"'"; }

SAException conversionFailed(const std::u16string& text, std::u16string_view typeName) {
  return SAException(kConversionFailed, u"Conversion failed when converting the nvarchar value " + quoted(text) +
                                            u" to data type " + std::u16string(typeName) + u".");
}

// Strips blanks alone, not tabs or line ends. The result is a view into the argument, which must
// outlive it.
std::u16string_view trimBlanks(std::u16string_view text) {
  while (!text.empty() && text.front() == u' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
  return text;
}

SAException conversionOverflow(const std::u16string& text, std::u16string_view typeName) {
  return SAException(kConversionOverflow, u"The conversion of the nvarchar value " + quoted(text) + u" overflowed an " +
                                              std::u16string(typeName) + u" column.");
}

Cell integerCell(std::int64_t value) {
  Cell cell;
  cell.type = SQLITE_INTEGER;
  cell.integer = value;
  return cell;
}

Cell textCell(std::u16string text) {
  Cell cell;
  cell.type = SQLITE_TEXT;
  cell.text = std::move(text);
  return cell;
}

// Both bounds are inclusive: a tinyint takes 0 and 255 and throws on 256.
std::int64_t inRange(std::int64_t value, const TsqlType& type) {
  if (value < type.min || value > type.max) throw arithmeticOverflow(type.name);
  return value;
}

Cell toInteger(const Cell& value, const TsqlType& type) {
  switch (value.type) {
    case SQLITE_INTEGER:
      return integerCell(inRange(value.integer, type));
    case SQLITE_FLOAT: {
      // The fraction is cut toward zero, not rounded: 3.9 gives 3 and -3.9 gives -3.
      const double truncated = std::trunc(value.real);
      // Casting a double outside the int64 range is undefined, so the bounds sit just inside it.
      // The negated test also catches NaN, for which both comparisons are false.
      if (!(truncated >= -9.2e18 && truncated <= 9.2e18)) throw arithmeticOverflow(type.name);
      return integerCell(inRange(static_cast<std::int64_t>(truncated), type));
    }
    default: {
      const std::int64_t number = integerOf(value.text, type.name);
      // Text out of range gets a different error from a number: for tinyint, '300' is a conversion
      // overflow while 300 is an arithmetic overflow.
      if (number < type.min || number > type.max) throw conversionOverflow(value.text, type.name);
      return integerCell(number);
    }
  }
}

// Anything but zero becomes 1, and a fraction is not cut first, so 0.5 gives 1. Text may be true
// or false in any letter case; other text must be a whole number, so '5' gives 1 and '' gives 0.
Cell toBit(const Cell& value, const TsqlType& type) {
  if (value.type == SQLITE_INTEGER) return integerCell(value.integer != 0);
  if (value.type == SQLITE_FLOAT) return integerCell(value.real != 0);
  const auto text = trimBlanks(value.text);
  if (equalsIgnoreCaseAZ(text, u"true")) return integerCell(1);
  if (equalsIgnoreCaseAZ(text, u"false")) return integerCell(0);
  return integerCell(integerOf(value.text, type.name) != 0);
}

// Lengths count UTF-16 units, and a length of 0 neither cuts nor pads.
Cell toText(const Cell& value, const TsqlType& type) {
  std::u16string text = textOf(value);
  if (type.length > 0 && text.size() > static_cast<std::size_t>(type.length)) {
    // A number that does not fit is never cut: '*' in a byte string, an error in a Unicode one.
    if (value.type != SQLITE_TEXT) {
      // With length 3, the number 1234 becomes '*' in a varchar and an error in an nvarchar.
      if (type.unicode) throw arithmeticOverflow(type.name);
      return textCell(u"*");
    }
    // Text, unlike a number, is cut silently: 'abcdef' in a varchar(3) gives 'abc'.
    text.resize(static_cast<std::size_t>(type.length));
  }
  // Fixed-length types are filled with blanks, so 'ab' as char(5) ends in three of them.
  if (type.fixedLength && text.size() < static_cast<std::size_t>(type.length))
    text.append(static_cast<std::size_t>(type.length) - text.size(), u' ');
  return textCell(std::move(text));
}

// An integer beyond 2^53 may lose its lowest digits here, as a double cannot hold them exactly.
Cell toFloat(const Cell& value, const TsqlType& type) {
  Cell cell;
  cell.type = SQLITE_FLOAT;
  if (value.type == SQLITE_INTEGER)
    cell.real = static_cast<double>(value.integer);
  else if (value.type == SQLITE_FLOAT)
    cell.real = value.real;
  else
    cell.real = floatOf(value.text, type.name);
  return cell;
}

// The text is parsed and written out again, so differently spelled inputs end up in the one stored
// format.
Cell toDateTime(const Cell& value, const TsqlType& type) {
  if (value.type != SQLITE_TEXT) throw unsupported(u"conversions of numbers into " + std::u16string(type.name));
  const auto date = parseDateTime(toUtf8(trimBlanks(value.text)));
  if (!date)
    throw SAException(kDateConversionFailed,
                      u"Conversion failed when converting date and/or time from character string.");
  return textCell(fromUtf8(formatStoredDateTime(*date)));
}

// Accepts 36 characters in groups of 8-4-4-4-12 hex digits, which puts the dashes at 8, 13, 18 and
// 23. Braces count as a pair: they are removed only when both are there and the whole is 38 long.
bool isGuid(std::u16string_view text) {
  if (text.size() == 38 && text.front() == u'{' && text.back() == u'}') text = text.substr(1, 36);
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    if (dash ? c != u'-' : !hex) return false;
  }
  return true;
}

Cell toGuid(const Cell& value) {
  if (value.type != SQLITE_TEXT) throw unsupported(u"conversions of numbers into uniqueidentifier");
  if (!isGuid(trimBlanks(value.text)))
    throw SAException(kGuidConversionFailed,
                      u"Conversion failed when converting from a character string to uniqueidentifier.");
  // Apart from the outer blanks the text stays as written, including its braces and letter case.
  return textCell(std::u16string(trimBlanks(value.text)));
}

}  // namespace

SAException arithmeticOverflow(std::u16string_view typeName) {
  return SAException(kArithmeticOverflow, u"Arithmetic overflow error converting expression to data type " +
                                              std::u16string(typeName) + u".");
}

// Ignores letter case and returns a copy, so changing the result's length leaves the table
// untouched.
std::optional<TsqlType> tsqlType(std::u16string_view name) {
  for (const auto& type : kTypes)
    if (equalsIgnoreCaseAZ(name, type.name)) return type;
  return std::nullopt;
}

// The names matter to SQLite, which derives the column's affinity from them. INTEGER turns the
// text '12' into a number before the CHECK constraints see it. DATETIME has numeric affinity, so a
// date such as '2024-01-31' stays text while '2024' becomes a number.
std::u16string_view sqliteColumnType(const TsqlType& type) {
  switch (type.family) {
    case TypeFamily::Integer:
    case TypeFamily::Bit:
      return u"INTEGER";
    case TypeFamily::Text:
    case TypeFamily::Guid:
      return u"TEXT";
    case TypeFamily::Float:
      return u"REAL";
    case TypeFamily::Exact:
      return u"NUMERIC";
    case TypeFamily::DateTime:
      return u"DATETIME";
    case TypeFamily::Binary:
      return u"BLOB";
  }
  return u"BLOB";
}

Cell convert(const Cell& value, const TsqlType& type) {
  // NULL converts to NULL for every type, even those refused below, and the helpers do not have to
  // handle it.
  if (value.type == SQLITE_NULL) return value;
  switch (type.family) {
    case TypeFamily::Integer:
      return toInteger(value, type);
    case TypeFamily::Bit:
      return toBit(value, type);
    case TypeFamily::Text:
      return toText(value, type);
    case TypeFamily::Float:
      return toFloat(value, type);
    case TypeFamily::DateTime:
      return toDateTime(value, type);
    case TypeFamily::Guid:
      return toGuid(value);
    // Columns of these families can be declared, but converting a value into them is refused.
    case TypeFamily::Exact:
    case TypeFamily::Binary:
      break;
  }
  throw unsupported(u"conversions into " + std::u16string(type.name));
}

std::u16string textOf(const Cell& value) {
  if (value.type == SQLITE_INTEGER) return fromUtf8(std::to_string(value.integer));
  if (value.type == SQLITE_FLOAT) {
    char buffer[32];
    // Without a format, to_chars gives the shortest text that reads back as the same double, so
    // 0.1 stays "0.1". That takes at most 24 characters, and no terminator is written, hence the
    // explicit length.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value.real);
    return fromUtf8(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
  }
  return value.text;
}

// Reads an optional sign and decimal digits between outer blanks. A lone sign, a decimal point or
// an inner blank is a conversion error, so '3.7' fails although the number 3.7 would be cut to 3.
std::int64_t integerOf(const std::u16string& text, std::u16string_view typeName) {
  const auto digits = trimBlanks(text);
  if (digits.empty()) return 0;  // an empty text converts to 0, as on the server
  std::size_t pos = digits.front() == u'-' || digits.front() == u'+' ? 1 : 0;
  if (pos == digits.size()) throw conversionFailed(text, typeName);
  std::uint64_t magnitude = 0;
  for (; pos < digits.size(); ++pos) {
    const char16_t c = digits[pos];
    if (c < u'0' || c > u'9') throw conversionFailed(text, typeName);
    // Tested before multiplying, so that the next step cannot wrap whatever the digit: the largest
    // magnitude let through is 1844674407370955160, and ten times that plus 9 still fits 64
    // unsigned bits.
    if (magnitude > (std::numeric_limits<std::uint64_t>::max() - 9) / 10) throw conversionOverflow(text, typeName);
    magnitude = magnitude * 10 + static_cast<unsigned>(c - u'0');
  }
  const bool negative = digits.front() == u'-';
  // The negative side reaches one further: 9223372036854775808 is an overflow, but with a minus it
  // is the smallest int64.
  if (magnitude > static_cast<std::uint64_t>(kInt64Max) + (negative ? 1 : 0)) throw conversionOverflow(text, typeName);
  // Negated while unsigned, because the smallest int64 has no positive counterpart to negate.
  return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

double floatOf(const std::u16string& text, std::u16string_view typeName) {
  const std::string digits = toUtf8(trimBlanks(text));
  if (digits.empty()) return 0;
  double value = 0;
  // from_chars takes a leading minus but not a plus, so a plus is stepped over.
  const char* first = digits.data() + (digits.front() == '+' ? 1 : 0);
  const auto result = std::from_chars(first, digits.data() + digits.size(), value);
  // The number must use up the whole text, so '1.5x' fails. from_chars also reads "inf" and "nan",
  // which a T-SQL float cannot hold.
  if (result.ec != std::errc() || result.ptr != digits.data() + digits.size() || std::isnan(value) || std::isinf(value))
    throw SAException(kFloatConversionFailed,
                      u"Error converting data type nvarchar to " + std::u16string(typeName) + u".");
  return value;
}

}  // namespace kr::sqlkit
