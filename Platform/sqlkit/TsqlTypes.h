// SQL Server's data types as the translation knows them: what SQLite stores them as, and
// the conversions of a value into each, with SQL Server's errors where a value does not
// convert.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sqlkit/SqliteValues.h"

namespace kr::sqlkit {

enum class TypeFamily { Integer, Bit, Text, Float, Exact, DateTime, Guid, Binary };

struct TsqlType {
  std::u16string_view name;  // as SQL Server spells it ("int", "nvarchar")
  TypeFamily family;
  std::int64_t min = 0;  // Integer: the range
  std::int64_t max = 0;
  bool fixedLength = false;  // char, nchar: padded with blanks
  bool unicode = false;
  int length = 0;  // Text: the most characters it holds, 0 for any number
};

// The type of that name (any case), with its default length; none for a name it does not know.
std::optional<TsqlType> tsqlType(std::u16string_view name);
// The SQLite column type that stores it.
std::u16string_view sqliteColumnType(const TsqlType& type);

// value converted into type; throws SAException with SQL Server's error where it does not convert.
Cell convert(const Cell& value, const TsqlType& type);
// SQL Server's error for a value outside the range of the named type.
SAException arithmeticOverflow(std::u16string_view typeName);
// A value as text, as SQL Server writes a number into a string.
std::u16string textOf(const Cell& value);
// Text read as a whole number, or the error of converting it into the named type.
std::int64_t integerOf(const std::u16string& text, std::u16string_view typeName);
double floatOf(const std::u16string& text, std::u16string_view typeName);

}  // namespace kr::sqlkit
