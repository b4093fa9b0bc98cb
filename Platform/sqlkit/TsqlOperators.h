// T-SQL's arithmetic and bitwise operators over values, with the server's rules: "+" joins
// two texts and adds numbers, a text beside a number converts to that number's type,
// whole numbers overflow at their type's range, division by zero is an error.
#pragma once

#include "sqlkit/SqliteValues.h"

namespace kr::sqlkit {

enum class Operator { Add, Subtract, Multiply, Divide, Modulo, BitAnd, BitOr, BitXor };

// A Cell of type SQLITE_BLOB holds a binary literal already read as its whole number.
Cell apply(Operator op, const Cell& left, const Cell& right);
Cell negate(const Cell& value);
Cell bitNot(const Cell& value);

}  // namespace kr::sqlkit
