// How a transport fills the fields of the current row.
#pragma once

#include <string_view>

#include "sqlkit/SQLAPI.h"

namespace kr::sqlkit {

class FieldWriter {
 public:
  static void setNull(SAField& field);
  static void setLong(SAField& field, std::int32_t value);
  // A 32-bit number when it fits, else a double.
  static void setInteger(SAField& field, std::int64_t value);
  static void setDouble(SAField& field, double value);
  static void setString(SAField& field, std::u16string_view value);
  static void setDateTime(SAField& field, const SADateTime& value);
};

}  // namespace kr::sqlkit
