/*
 * Moves values between the kit's types and one ODBC statement, in both directions. Before
 * execution, ParameterBuffers copies each parameter into a slot and binds the slot's address; the
 * driver reads it only when the statement runs, so the buffers must live until then. After
 * execution, OdbcCursor takes over the statement, chooses one way of reading per column from its
 * SQL type, and then fetches row by row into the caller's fields. Driver failures while fetching
 * or reading are thrown as SAException.
 */
#include "sqlkit/OdbcCursor.h"

#include "sqlkit/FieldWriter.h"
#include "sqlkit/OdbcDiagnostics.h"

namespace kr::sqlkit {

namespace {

SQL_TIMESTAMP_STRUCT toTimestamp(const SADateTime& value) {
  SQL_TIMESTAMP_STRUCT t{};
  t.year = static_cast<SQLSMALLINT>(value.GetYear());
  t.month = static_cast<SQLUSMALLINT>(value.GetMonth());
  t.day = static_cast<SQLUSMALLINT>(value.GetDay());
  t.hour = static_cast<SQLUSMALLINT>(value.GetHour());
  t.minute = static_cast<SQLUSMALLINT>(value.GetMinute());
  t.second = static_cast<SQLUSMALLINT>(value.GetSecond());
  // Whole-number division drops everything below a millisecond: 123456789 ns becomes 123000000,
  // which fits the three decimal digits declared when the timestamp is bound.
  t.fraction = value.Fraction() / 1000000u * 1000000u;  // SQL Server keeps milliseconds
  return t;
}

}  // namespace

// Parameter numbers start at 1 and must not exceed the count given to the constructor. The slots
// are never added to afterwards, so the addresses handed to the driver stay valid.
SQLRETURN ParameterBuffers::bind(SQLHSTMT stmt, SQLUSMALLINT number, const SAParam& param) {
  Slot& slot = slots_[number - 1];
  // A null has no value buffer; the indicator alone carries it, and it is sent as nvarchar
  // whatever type the parameter has.
  if (param.isNull()) {
    slot.indicator = SQL_NULL_DATA;
    return SQLBindParameter(stmt, number, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 1, 0, nullptr, 0,
                            &slot.indicator);
  }
  switch (param.DataType()) {
    case SA_dtLong:
      slot.integer = param.asLong();
      return SQLBindParameter(stmt, number, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &slot.integer, 0, nullptr);
    case SA_dtBool:
      slot.bit = param.asBool() ? 1 : 0;
      return SQLBindParameter(stmt, number, SQL_PARAM_INPUT, SQL_C_BIT, SQL_BIT, 0, 0, &slot.bit, 0, nullptr);
    case SA_dtDouble:
      slot.real = param.asDouble();
      return SQLBindParameter(stmt, number, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &slot.real, 0, nullptr);
    case SA_dtDateTime:
      slot.timestamp = toTimestamp(param.asDateTime());
      // 23 is the length of "yyyy-mm-dd hh:mm:ss.fff", and 3 is its number of decimals.
      return SQLBindParameter(stmt, number, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, 3,
                              &slot.timestamp, 0, nullptr);
    default:
      slot.text = param.asString();
      // The indicator counts bytes while the column size counts UTF-16 units: "abc" gives 6 and 3.
      // An empty string gives 0 bytes, with the column size held at 1.
      slot.indicator = static_cast<SQLLEN>(slot.text.size() * sizeof(char16_t));
      return SQLBindParameter(stmt, number, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR,
                              std::max<SQLULEN>(1, slot.text.size()), 0, slot.text.data(), slot.indicator,
                              &slot.indicator);
  }
}

OdbcCursor::OdbcCursor(SQLHSTMT stmt) : stmt_(stmt) {
  SQLSMALLINT count = 0;
  SQLNumResultCols(stmt_, &count);
  for (SQLUSMALLINT i = 1; i <= count; ++i) {
    SQLWCHAR name[256] = {};
    SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    SQLDescribeColW(stmt_, i, name, static_cast<SQLSMALLINT>(std::size(name)), &nameLength, &type, &size, &digits,
                    &nullable);
    // The reported length is that of the full name, so a name longer than the buffer is cut to 255
    // units instead of being read past its end.
    columns_.emplace_back(name, std::min<std::size_t>(static_cast<std::size_t>(nameLength), std::size(name) - 1));
    switch (type) {
      case SQL_INTEGER:
      case SQL_SMALLINT:
      case SQL_TINYINT:
      case SQL_BIT:
      case SQL_BIGINT:
        reads_.push_back(Read::Integer);
        break;
      case SQL_REAL:
      case SQL_FLOAT:
      case SQL_DOUBLE:
      case SQL_DECIMAL:
      case SQL_NUMERIC:
        reads_.push_back(Read::Real);
        break;
      case SQL_TYPE_TIMESTAMP:
      case SQL_TYPE_DATE:
      case SQL_TIMESTAMP:
      case SQL_DATE:
        reads_.push_back(Read::Timestamp);
        break;
      default:
        reads_.push_back(Read::Text);
    }
  }
  // Without columns the statement returned no result set, and only then is the driver asked for a
  // row count; otherwise rowsAffected_ stays 0.
  if (columns_.empty()) {
    SQLLEN rows = 0;
    if (SQL_SUCCEEDED(SQLRowCount(stmt_, &rows))) rowsAffected_ = static_cast<long>(rows);
  }
}

// The cursor owns the statement and must go before its session, because disconnecting also frees
// the statements of the connection.
OdbcCursor::~OdbcCursor() { SQLFreeHandle(SQL_HANDLE_STMT, stmt_); }

bool OdbcCursor::next(std::vector<SAField>& fields) {
  const SQLRETURN rc = SQLFetch(stmt_);
  if (rc == SQL_NO_DATA) return false;
  if (!SQL_SUCCEEDED(rc)) throw odbcError(SQL_HANDLE_STMT, stmt_, u"The ODBC driver could not fetch a row.");
  // Columns are read in ascending order, as SQLGetData requires of drivers that promise nothing
  // more. The caller must not pass more fields than there are columns.
  for (std::size_t i = 0; i < fields.size(); ++i) readColumn(static_cast<SQLUSMALLINT>(i + 1), reads_[i], fields[i]);
  return true;
}

void OdbcCursor::readColumn(SQLUSMALLINT number, Read how, SAField& field) {
  SQLLEN indicator = 0;
  // Throws if the read failed, otherwise tells whether the column holds a value. For a null the
  // numeric and timestamp cases fall out of the switch to the setNull at the end.
  auto check = [&](SQLRETURN rc) {
    if (!SQL_SUCCEEDED(rc)) throw odbcError(SQL_HANDLE_STMT, stmt_, u"The ODBC driver could not read a column.");
    return indicator != SQL_NULL_DATA;
  };
  switch (how) {
    case Read::Integer: {
      std::int64_t value = 0;
      if (check(SQLGetData(stmt_, number, SQL_C_SBIGINT, &value, 0, &indicator)))
        return FieldWriter::setInteger(field, value);
      break;
    }
    case Read::Real: {
      double value = 0;
      if (check(SQLGetData(stmt_, number, SQL_C_DOUBLE, &value, 0, &indicator)))
        return FieldWriter::setDouble(field, value);
      break;
    }
    case Read::Timestamp: {
      SQL_TIMESTAMP_STRUCT t{};
      if (check(SQLGetData(stmt_, number, SQL_C_TYPE_TIMESTAMP, &t, sizeof t, &indicator))) {
        SADateTime value(t.year, t.month, t.day, t.hour, t.minute, t.second);
        value.Fraction() = t.fraction;
        return FieldWriter::setDateTime(field, value);
      }
      break;
    }
    case Read::Text: {
      std::u16string text;
      char16_t chunk[512];
      for (;;) {
        const SQLRETURN rc = SQLGetData(stmt_, number, SQL_C_WCHAR, chunk, sizeof chunk, &indicator);
        // Must come before check, which would take SQL_NO_DATA for a failure.
        if (rc == SQL_NO_DATA) break;
        if (!check(rc)) return FieldWriter::setNull(field);
        const std::size_t room = std::size(chunk) - 1;
        // The indicator gives the bytes that were left before this call, and a full chunk holds
        // 511 units plus the terminator. A text of 1000 units reports 2000 bytes, so 511 are
        // taken; the next call reports 978 bytes, so the last 489 are taken and SQL_SUCCESS ends
        // the loop.
        const std::size_t got = indicator == SQL_NO_TOTAL || static_cast<std::size_t>(indicator) / 2 > room
                                    ? room
                                    : static_cast<std::size_t>(indicator) / 2;
        text.append(chunk, got);
        if (rc == SQL_SUCCESS) break;
      }
      return FieldWriter::setString(field, text);
    }
  }
  FieldWriter::setNull(field);
}

}  // namespace kr::sqlkit
