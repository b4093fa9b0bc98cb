#include "database/SQLDB.h"

namespace Database {

template <typename Binding>
bool CSQLDB::BindParameter(LPCWSTR name, Binding binding) {
  if (!CheckQueryClosed()) return false;
  return Guarded(false, [&] {
    binding(GetCommand()->Param(name ? SAString(name) : SAString()));
    return true;
  });
}

bool CSQLDB::BindLong(LPCWSTR name, std::int32_t value, bool nullIfZero) {
  return BindParameter(name, [&](SAParam& parameter) {
    if (value == 0 && nullIfZero)
      parameter.setAsNull();
    else
      parameter.setAsLong() = value;
  });
}

bool CSQLDB::BindBool(LPCWSTR name, std::int32_t value) {
  return BindParameter(name, [&](SAParam& parameter) { parameter.setAsBool() = value != 0; });
}

// The time is bound as its local calendar time, without a fraction or a time zone. A time
// that cannot be broken down into local time is refused rather than bound as garbage,
// once the open statement has had its say.
bool CSQLDB::BindDateTime(LPCWSTR name, CTime time) {
  if (!CheckQueryClosed()) return false;
  struct tm fields {};
  if (!time.GetLocalTm(&fields)) {
    ReportFailure(u"Date-time parameter could not be converted to local time");
    return false;
  }
  return BindParameter(name, [&](SAParam& parameter) { parameter.setAsDateTime() = SADateTime(fields); });
}

bool CSQLDB::BindString(LPCWSTR name, std::u16string value, bool nullIfEmpty) {
  return BindParameter(name, [&](SAParam& parameter) {
    if (value.empty() && nullIfEmpty)
      parameter.setAsNull();
    else
      parameter.setAsString() = value;
  });
}

}  // namespace Database
