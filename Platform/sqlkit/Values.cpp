/*
 * Reads a tagged value as whichever type the caller asks for, and stores values under their tag.
 * The readers test the null flag first and then pick the member that the tag names, so a member
 * left over from an earlier type is not looked at. The parameter setters set the tag, clear the
 * flag and hand out a reference for the caller to assign through, while the field writers take the
 * value and store it themselves.
 */
#include <cmath>
#include <cstdio>
#include <limits>

#include "crt/Utf.h"
#include "crt/WideString.h"
#include "sqlkit/DateText.h"
#include "sqlkit/FieldWriter.h"
#include "sqlkit/SQLAPI.h"

namespace {

SAString numberText(double value) {
  // Fifteen significant digits hide binary rounding, so 0.1 reads "0.1"; the longest result, with
  // sign, point and exponent, fits the 32 bytes.
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.15g", value);
  return kr::fromUtf8(buffer);
}

// A number read as a 32-bit integer: the fraction is cut off and a value beyond the range
// saturates, as text does when it is parsed; NaN gives 0.
std::int32_t saturatedLong(double value) {
  // NaN must be caught first: both comparisons below are false for it, and casting it to an
  // integer is undefined.
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(std::trunc(value));
}

}  // namespace

SAString SAValueRead::asString() const {
  if (null_) return {};
  switch (type_) {
    case SA_dtBool:
      return bool_ ? u"1" : u"0";
    case SA_dtLong:
      return kr::fromUtf8(std::to_string(long_));
    case SA_dtDouble:
      return numberText(double_);
    case SA_dtDateTime:
      return kr::fromUtf8(kr::sqlkit::formatDateTime(dateTime_));
    default:
      return string_;
  }
}

std::int32_t SAValueRead::asLong() const {
  if (null_) return 0;
  switch (type_) {
    case SA_dtBool:
      return bool_ ? 1 : 0;
    case SA_dtLong:
      return long_;
    case SA_dtDouble:
      return saturatedLong(double_);
    case SA_dtDateTime:
      return static_cast<std::int32_t>(static_cast<double>(dateTime_));
    default:
      return _wtoi(string_.c_str());
  }
}

bool SAValueRead::asBool() const {
  if (null_) return false;
  if (type_ == SA_dtString) return kr::equalsIgnoreCaseAZ(string_, u"true") || _wtoi(string_.c_str()) != 0;
  // Compared as it stands, because asLong would cut 0.5 to 0 and make it false.
  if (type_ == SA_dtDouble) return double_ != 0;
  return asLong() != 0;
}

double SAValueRead::asDouble() const {
  if (null_) return 0;
  switch (type_) {
    case SA_dtDouble:
      return double_;
    case SA_dtDateTime:
      return static_cast<double>(dateTime_);
    case SA_dtString:
      return std::strtod(kr::toUtf8(string_).c_str(), nullptr);
    default:
      return asLong();
  }
}

SADateTime SAValueRead::asDateTime() const {
  if (null_) return {};
  switch (type_) {
    case SA_dtDateTime:
      return dateTime_;
    case SA_dtString:
      // Text that does not parse gives the default date rather than an error.
      return kr::sqlkit::parseDateTime(kr::toUtf8(string_)).value_or(SADateTime());
    default:
      return SADateTime(asDouble());
  }
}

// The reference still shows the old long_ until the caller assigns, though the parameter already
// counts as non-null.
std::int32_t& SAParam::setAsLong() {
  type_ = SA_dtLong;
  null_ = false;
  return long_;
}

bool& SAParam::setAsBool() {
  type_ = SA_dtBool;
  null_ = false;
  return bool_;
}

double& SAParam::setAsDouble() {
  type_ = SA_dtDouble;
  null_ = false;
  return double_;
}

SADateTime& SAParam::setAsDateTime() {
  type_ = SA_dtDateTime;
  null_ = false;
  return dateTime_;
}

SAString& SAParam::setAsString() {
  type_ = SA_dtString;
  null_ = false;
  return string_;
}

// Tag and value stay as they were; the next setter clears the flag.
void SAParam::setAsNull() { null_ = true; }

namespace kr::sqlkit {

void FieldWriter::setNull(SAField& field) { field.null_ = true; }

void FieldWriter::setLong(SAField& field, std::int32_t value) {
  field.type_ = SA_dtLong;
  field.null_ = false;
  field.long_ = value;
}

// Keeps what fits 32 bits as a long; 2147483648 becomes a double, which is exact for whole numbers
// up to 2^53.
void FieldWriter::setInteger(SAField& field, std::int64_t value) {
  if (value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max())
    setLong(field, static_cast<std::int32_t>(value));
  else
    setDouble(field, static_cast<double>(value));
}

void FieldWriter::setDouble(SAField& field, double value) {
  field.type_ = SA_dtDouble;
  field.null_ = false;
  field.double_ = value;
}

void FieldWriter::setString(SAField& field, std::u16string_view value) {
  field.type_ = SA_dtString;
  field.null_ = false;
  field.string_.assign(value);
}

void FieldWriter::setDateTime(SAField& field, const SADateTime& value) {
  field.type_ = SA_dtDateTime;
  field.null_ = false;
  field.dateTime_ = value;
}

}  // namespace kr::sqlkit
