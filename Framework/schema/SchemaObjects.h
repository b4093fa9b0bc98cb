// The declaration objects of the product database's schema: plain data describing its tables
// and views, canned statements and typed columns. Every object starts with kSchemaObjectTag and
// its kind. Tables, statements and boolean, integer and double columns are constant data;
// time, wide-string and e-mail columns are built when the library loads.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "win32/Types.h"

inline constexpr std::int32_t kSchemaObjectTag = 900000;

// Kinds 1 and 2 both mark a table-like object; 3 is never used.
enum class SchemaObjectKind : std::int32_t { Table = 1, View = 2, Statement = 4, Column = 5 };

enum class SchemaColumnType : std::int32_t { Bool = 1, Int = 2, Double = 3, Time = 4, WideString = 5, Email = 6 };

struct CSchemaTable {
  constexpr CSchemaTable(SchemaObjectKind kind, LPCWSTR name, LPCWSTR keyColumn, std::int32_t flag)
      : kind(kind), name(name), keyColumn(keyColumn), flag(flag) {}

  std::int32_t tag = kSchemaObjectTag;
  SchemaObjectKind kind;
  LPCWSTR name;
  LPCWSTR keyColumn;
  std::int32_t flag;
};

// One statement as a printf-style format with "%d" and "%s" placeholders.
struct CSchemaStatement {
  constexpr CSchemaStatement(LPCWSTR text, std::int32_t firstAttribute, std::int32_t secondAttribute)
      : text(text), firstAttribute(firstAttribute), secondAttribute(secondAttribute) {}

  std::int32_t tag = kSchemaObjectTag;
  SchemaObjectKind kind = SchemaObjectKind::Statement;
  LPCWSTR text;
  std::int32_t firstAttribute;
  std::int32_t secondAttribute;
};

// The fields every column starts with; the derived classes add the values of their type.
struct CSchemaColumn {
  std::int32_t tag = kSchemaObjectTag;
  SchemaObjectKind kind = SchemaObjectKind::Column;
  LPCWSTR name;
  SchemaColumnType type;
  std::int32_t reserved = 0;

 protected:
  constexpr CSchemaColumn(LPCWSTR name, SchemaColumnType type) : name(name), type(type) {}
};

struct CSchemaBoolColumn : CSchemaColumn {
  constexpr CSchemaBoolColumn(LPCWSTR name, std::int32_t value)
      : CSchemaColumn(name, SchemaColumnType::Bool), value(value) {}

  std::int32_t value;
};

struct CSchemaIntColumn : CSchemaColumn {
  constexpr CSchemaIntColumn(LPCWSTR name, std::int32_t firstField, std::int32_t secondField)
      : CSchemaColumn(name, SchemaColumnType::Int), firstField(firstField), secondField(secondField) {}

  std::int32_t firstField;
  std::int32_t secondField;
};

struct CSchemaDoubleColumn : CSchemaColumn {
  constexpr CSchemaDoubleColumn(LPCWSTR name, double value)
      : CSchemaColumn(name, SchemaColumnType::Double), value(value) {}

  double value;
};

// Holds the machine's time, in seconds since 1970 UTC, at the moment it is built.
struct CSchemaTimeColumn : CSchemaColumn {
  explicit CSchemaTimeColumn(LPCWSTR name);

  __time64_t value;
};

struct CSchemaStringColumn : CSchemaColumn {
  CSchemaStringColumn(LPCWSTR name, const std::u16string& text, std::uint16_t maxLength);

  std::u16string text;
  std::uint16_t maxLength;
};

// The narrow e-mail address column: always named "Email", at most 1023 characters.
struct CSchemaEmailColumn : CSchemaColumn {
  explicit CSchemaEmailColumn(std::string text);

  std::string text;
  std::uint16_t maxLength;
};

// Constant objects and time columns own nothing: no destructor of theirs joins the exit list.
static_assert(std::is_trivially_destructible_v<CSchemaTable>);
static_assert(std::is_trivially_destructible_v<CSchemaStatement>);
static_assert(std::is_trivially_destructible_v<CSchemaBoolColumn>);
static_assert(std::is_trivially_destructible_v<CSchemaIntColumn>);
static_assert(std::is_trivially_destructible_v<CSchemaDoubleColumn>);
static_assert(std::is_trivially_destructible_v<CSchemaTimeColumn>);
