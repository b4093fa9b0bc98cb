/*
 * Computes T-SQL's operators on Cells. apply settles NULL and text joining first, then brings both
 * operands to numbers and hands them to reals if one is a float, otherwise to integers. SQLite has
 * a single integer type, so int and bigint are told apart by the size of the value, and checked
 * applies the matching limit to the result. Failures leave as SAException; nothing is kept between
 * calls.
 */
#include "sqlkit/TsqlOperators.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "sqlkit/KitErrors.h"
#include "sqlkit/TsqlTypes.h"

namespace kr::sqlkit {

namespace {

// Held as 64-bit numbers so that a wider value is compared with them without being cut down first.
constexpr std::int64_t kIntMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kIntMax = std::numeric_limits<std::int32_t>::max();

// 2147483647 still counts as int, 2147483648 is a bigint.
bool isInt(std::int64_t value) { return value >= kIntMin && value <= kIntMax; }

std::u16string_view symbolOf(Operator op) {
  switch (op) {
    case Operator::Add:
      return u"add";
    case Operator::Subtract:
      return u"subtract";
    case Operator::Multiply:
      return u"multiply";
    case Operator::Divide:
      return u"divide";
    case Operator::Modulo:
      return u"modulo";
    case Operator::BitAnd:
      return u"'&'";
    case Operator::BitOr:
      return u"'|'";
    case Operator::BitXor:
      return u"'^'";
  }
  return u"";
}

// NULL would be named as text here, but apply, negate and bitNot return for NULL before they build
// a message.
std::u16string_view typeNameOf(const Cell& value) {
  switch (value.type) {
    case SQLITE_INTEGER:
      return isInt(value.integer) ? u"int" : u"bigint";
    case SQLITE_FLOAT:
      return u"float";
    case SQLITE_BLOB:
      return u"varbinary";
    default:
      return u"nvarchar";
  }
}

SAException invalidOperand(const Cell& value, std::u16string_view what) {
  return SAException(kInvalidOperand, u"Operand data type " + std::u16string(typeNameOf(value)) + u" is invalid for " +
                                          std::u16string(what) + u" operator.");
}

SAException divideByZero() { return SAException(kDivideByZero, u"Divide by zero error encountered."); }

Cell integer(std::int64_t value) {
  Cell cell;
  cell.type = SQLITE_INTEGER;
  cell.integer = value;
  return cell;
}

Cell real(double value) {
  // Float results pass through here, so an infinity or a NaN becomes an overflow error: 1e308 * 10
  // raises it.
  if (!std::isfinite(value)) throw arithmeticOverflow(u"float");
  Cell cell;
  cell.type = SQLITE_FLOAT;
  cell.real = value;
  return cell;
}

// A binary literal beside a number counts as a whole number.
Cell numeric(const Cell& value) {
  if (value.type != SQLITE_BLOB) return value;
  return integer(value.integer);
}

// A text beside a number converts into that number's type.
Cell convertedTo(const Cell& text, const Cell& number) {
  // The number's size picks the target: a text beside 5 is read as int, beside 3000000000 as
  // bigint. A binary operand counts as int here.
  if (number.type == SQLITE_FLOAT) return real(floatOf(text.text, u"float"));
  const std::u16string_view type = typeNameOf(number);
  return integer(integerOf(text.text, type == u"varbinary" ? u"int" : type));
}

// Two int operands must give an int: 2147483647 + 1 fits 64 bits but raises the int overflow. If
// either operand is larger, only the 64-bit range counts.
std::int64_t checked(bool overflowed, std::int64_t result, bool bothInt) {
  if (overflowed || (bothInt && !isInt(result))) throw arithmeticOverflow(bothInt ? u"int" : u"bigint");
  return result;
}

Cell integers(Operator op, std::int64_t a, std::int64_t b) {
  const bool bothInt = isInt(a) && isInt(b);
  std::int64_t result = 0;
  bool overflowed = false;
  switch (op) {
    case Operator::Add:
      // The builtins report a 64-bit overflow, where the plain operators would have undefined
      // behaviour.
      overflowed = __builtin_add_overflow(a, b, &result);
      break;
    case Operator::Subtract:
      overflowed = __builtin_sub_overflow(a, b, &result);
      break;
    case Operator::Multiply:
      overflowed = __builtin_mul_overflow(a, b, &result);
      break;
    case Operator::Divide:
      if (b == 0) throw divideByZero();
      // The lowest 64-bit number divided by -1 has no 64-bit result, and the division itself could
      // stop the process. The 0 is never returned, as checked throws. Other quotients are cut
      // toward zero: -7 / 2 gives -3.
      overflowed = b == -1 && a == std::numeric_limits<std::int64_t>::min();
      result = overflowed ? 0 : a / b;
      break;
    case Operator::Modulo:
      if (b == 0) throw divideByZero();
      // The remainder by -1 is 0 for every number, and leaving out the division avoids the same
      // trap with the lowest one.
      result = b == -1 ? 0 : a % b;
      break;
    case Operator::BitAnd:
      result = a & b;
      break;
    case Operator::BitOr:
      result = a | b;
      break;
    case Operator::BitXor:
      result = a ^ b;
      break;
  }
  return integer(checked(overflowed, result, bothInt));
}

Cell reals(Operator op, const Cell& left, const Cell& right) {
  // Whole numbers beyond 2^53 may lose their last digits when they become doubles.
  const double a = left.type == SQLITE_FLOAT ? left.real : static_cast<double>(left.integer);
  const double b = right.type == SQLITE_FLOAT ? right.real : static_cast<double>(right.integer);
  switch (op) {
    case Operator::Add:
      return real(a + b);
    case Operator::Subtract:
      return real(a - b);
    case Operator::Multiply:
      return real(a * b);
    case Operator::Divide:
      if (b == 0) throw divideByZero();
      return real(a / b);
    default:
      // Modulo ends here; apply has already refused bitwise operators on floats. The message names
      // the operand that is a float.
      throw invalidOperand(left.type == SQLITE_FLOAT ? left : right, symbolOf(op));
  }
}

bool isBitwise(Operator op) { return op == Operator::BitAnd || op == Operator::BitOr || op == Operator::BitXor; }

}  // namespace

Cell apply(Operator op, const Cell& left, const Cell& right) {
  // NULL is settled before everything else, so NULL / 0 is NULL and not a division error.
  if (left.type == SQLITE_NULL || right.type == SQLITE_NULL) return Cell{};
  if (left.type == SQLITE_BLOB && right.type == SQLITE_BLOB) throw unsupported(u"operators between two binary values");
  const bool leftText = left.type == SQLITE_TEXT;
  const bool rightText = right.type == SQLITE_TEXT;
  if (leftText && rightText) {
    if (op != Operator::Add) throw invalidOperand(left, symbolOf(op));
    Cell joined = left;
    joined.text += right.text;
    return joined;
  }
  // Refused before any conversion, so the message names the types as they were given.
  if (isBitwise(op) && (leftText || rightText || left.type == SQLITE_FLOAT || right.type == SQLITE_FLOAT))
    throw SAException(kIncompatibleTypes, u"The data types " + std::u16string(typeNameOf(left)) + u" and " +
                                              std::u16string(typeNameOf(right)) + u" are incompatible in the " +
                                              std::u16string(symbolOf(op)) + u" operator.");
  // At most one side is text by now, and it is converted by the type of the other: '7' + 5 becomes
  // 7 + 5 and gives 12.
  const Cell a = leftText ? convertedTo(left, numeric(right)) : numeric(left);
  const Cell b = rightText ? convertedTo(right, numeric(left)) : numeric(right);
  if (a.type == SQLITE_FLOAT || b.type == SQLITE_FLOAT) return reals(op, a, b);
  return integers(op, a.integer, b.integer);
}

Cell negate(const Cell& value) {
  switch (value.type) {
    case SQLITE_NULL:
      return value;
    case SQLITE_FLOAT:
      return real(-value.real);
    case SQLITE_INTEGER:
    case SQLITE_BLOB:
      // The lowest 64-bit number has no positive counterpart. The lowest int does have one here:
      // it becomes 2147483648, a bigint.
      if (value.integer == std::numeric_limits<std::int64_t>::min()) throw arithmeticOverflow(u"bigint");
      return integer(-value.integer);
    default:
      throw invalidOperand(value, u"minus");
  }
}

Cell bitNot(const Cell& value) {
  if (value.type == SQLITE_NULL) return value;
  if (value.type != SQLITE_INTEGER && value.type != SQLITE_BLOB) throw invalidOperand(value, u"'~'");
  // Flipping the bits keeps an int within int, so no range check is needed: 5 gives -6.
  return integer(~value.integer);
}

}  // namespace kr::sqlkit
