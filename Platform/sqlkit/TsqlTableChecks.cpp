/*
 * Builds the SQLite CHECK constraints that hold a column to its T-SQL type, and turns a violation
 * back into a SQL Server error. The two directions share nothing but the constraint name: check()
 * writes kind, type and column into it, and storageError() takes them out of SQLite's message
 * again. A change to the name's layout must therefore be made on both sides.
 */
#include "sqlkit/TsqlTableChecks.h"

#include "crt/Utf.h"
#include "sqlkit/KitErrors.h"

namespace kr::sqlkit {

namespace {

constexpr std::string_view kFailed = "CHECK constraint failed: ";

// A quote inside the name is doubled, so a"b becomes "a""b" and cannot end the identifier early.
std::u16string quotedName(std::u16string_view name) {
  std::u16string out = u"\"";
  for (const char16_t c : name) {
    out += c;
    if (c == u'"') out += c;
  }
  return out + u"\"";
}

// CONSTRAINT "kr_<kind>_<type>_<column>" CHECK (<condition>), with $ standing for the column.
std::u16string check(std::u16string_view kind, const TsqlType& type, std::u16string_view column,
                     std::u16string_view condition) {
  // The condition is walked once and the quoted name is copied in whole, so a $ within the
  // column's own name is not expanded again.
  const std::u16string name = quotedName(column);
  std::u16string expanded;
  for (const char16_t c : condition) {
    if (c == u'$')
      expanded += name;
    else
      expanded += c;
  }
  return u" CONSTRAINT " +
         quotedName(u"kr_" + std::u16string(kind) + u"_" + std::u16string(type.name) + u"_" + std::u16string(column)) +
         u" CHECK (" + expanded + u")";
}

// The typeof guard lets text and fractions through, leaving them to the type and fraction checks.
// A value thus breaks one constraint, and the error does not depend on the order of checking.
std::u16string rangeCondition(const TsqlType& type) {
  return u"typeof($) <> 'integer' OR $ BETWEEN " + fromUtf8(std::to_string(type.min)) + u" AND " +
         fromUtf8(std::to_string(type.max));
}

}  // namespace

// SQLite applies the column's affinity before its checks: '12' reaches an INTEGER column as 12 and
// 5.0 as 5, while 'abc' and 5.5 stay as they are and fail. NULL passes these conditions.
std::u16string storageChecks(std::u16string_view column, const TsqlType& type) {
  switch (type.family) {
    case TypeFamily::Integer:
    case TypeFamily::Bit:
      return check(u"type", type, column, u"typeof($) NOT IN ('text', 'blob')") +
             check(u"fraction", type, column, u"typeof($) <> 'real'") +
             check(u"range", type, column, rangeCondition(type));
    case TypeFamily::Text:
      // Length 0 means unlimited, as for text or nvarchar(max).
      if (type.length == 0) return {};
      return check(u"length", type, column, u"length($) <= " + fromUtf8(std::to_string(type.length)));
    case TypeFamily::Float:
    case TypeFamily::Exact:
      return check(u"type", type, column, u"typeof($) IN ('integer', 'real', 'null')");
    case TypeFamily::DateTime:
      return check(u"type", type, column, u"$ IS NULL OR (typeof($) = 'text' AND julianday($) IS NOT NULL)");
    case TypeFamily::Guid:
    case TypeFamily::Binary:
      break;
  }
  return {};
}

// Returns nullopt for a message that does not carry a kr_ name of three parts.
std::optional<SAException> storageError(const std::string& message) {
  if (message.rfind(kFailed, 0) != 0) return std::nullopt;
  const std::string name = message.substr(kFailed.size());
  if (name.rfind("kr_", 0) != 0) return std::nullopt;
  // The column comes last because it may hold underscores itself: kr_range_int_unit_price splits
  // into range, int and unit_price.
  const auto kindEnd = name.find('_', 3);
  const auto typeEnd = kindEnd == std::string::npos ? kindEnd : name.find('_', kindEnd + 1);
  if (typeEnd == std::string::npos) return std::nullopt;
  const std::string kind = name.substr(3, kindEnd - 3);
  const std::u16string type = fromUtf8(name.substr(kindEnd + 1, typeEnd - kindEnd - 1));
  const std::u16string column = fromUtf8(name.substr(typeEnd + 1));
  if (kind == "length")
    return SAException(kStringTruncated, u"String or binary data would be truncated in column '" + column + u"'.");
  if (kind == "fraction")
    return unsupported(u"storing a number with a fraction in the whole-number column '" + column + u"'");
  if (kind == "range" && type == u"bit")
    return unsupported(u"storing a value other than 0, 1 or NULL in the bit column '" + column + u"'");
  if (kind == "range") return arithmeticOverflow(type);
  // What remains is the "type" kind, whose error depends on the type's name.
  if (type == u"datetime" || type == u"datetime2" || type == u"smalldatetime" || type == u"date")
    return SAException(kDateConversionFailed,
                       u"Conversion failed when converting date and/or time from character string.");
  if (type == u"float" || type == u"real" || type == u"decimal" || type == u"numeric" || type == u"money")
    return SAException(kFloatConversionFailed, u"Error converting data type nvarchar to " + type + u".");
  return SAException(kConversionFailed, u"Conversion failed when converting a value stored into column '" + column +
                                            u"' to data type " + type + u".");
}

}  // namespace kr::sqlkit
