/*
 * Reads values of the current row through Guarded, so that a kit error is recorded and turned into
 * a failure value. By name, that value is empty text, 0 or time 0, which a real field can also
 * hold; by column number, the bool result tells the two apart.
 */
#include "database/SQLDB.h"

namespace Database {

namespace {

SAString FieldName(LPCWSTR name) { return name ? SAString(name) : SAString(); }

}  // namespace

std::u16string CSQLDB::GetFieldString(LPCWSTR name) {
  return Guarded(std::u16string(), [&] { return GetCommand()->Field(FieldName(name)).asString(); });
}

std::int32_t CSQLDB::GetFieldLong(LPCWSTR name) {
  return Guarded(std::int32_t{0}, [&] { return GetCommand()->Field(FieldName(name)).asLong(); });
}

// An empty date (OLE value 0, which is also 1899-12-30 00:00:00) gives the time 0; any
// other date is read as local time.
CTime CSQLDB::GetFieldDateTime(LPCWSTR name) {
  return Guarded(CTime(0), [&] {
    const SADateTime value = GetCommand()->Field(FieldName(name)).asDateTime();
    if (static_cast<double>(value) == 0.0) return CTime(0);
    // The -1 leaves it to the C runtime to decide whether daylight saving time applies.
    return CTime(value.GetYear(), value.GetMonth(), value.GetDay(), value.GetHour(), value.GetMinute(),
                 value.GetSecond(), -1);
  });
}

bool CSQLDB::GetColumnLong(int number, std::int32_t& value) {
  return Guarded(false, [&] {
    // A conversion that throws leaves the caller's value unchanged.
    value = GetCommand()->Field(number).asLong();
    return true;
  });
}

bool CSQLDB::GetColumnString(int number, std::u16string& text) {
  return Guarded(false, [&] {
    text = GetCommand()->Field(number).asString();
    return true;
  });
}

}  // namespace Database
