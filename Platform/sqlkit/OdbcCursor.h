// The parameters and the result set of one ODBC statement.
#pragma once

#include <string>
#include <vector>

#include "sqlkit/Odbc.h"
#include "sqlkit/Session.h"

namespace kr::sqlkit {

// Buffers that hold the parameter values while the statement runs.
class ParameterBuffers {
 public:
  explicit ParameterBuffers(std::size_t count) : slots_(count) {}
  SQLRETURN bind(SQLHSTMT stmt, SQLUSMALLINT number, const SAParam& param);

 private:
  struct Slot {
    SQLLEN indicator = 0;
    std::int32_t integer = 0;
    unsigned char bit = 0;
    double real = 0;
    SQL_TIMESTAMP_STRUCT timestamp{};
    std::u16string text;
  };
  std::vector<Slot> slots_;
};

class OdbcCursor : public Cursor {
 public:
  // Takes the executed statement.
  explicit OdbcCursor(SQLHSTMT stmt);
  ~OdbcCursor() override;

  bool hasResultSet() const override { return !columns_.empty(); }
  const std::vector<std::u16string>& columnNames() const override { return columns_; }
  bool next(std::vector<SAField>& fields) override;
  long rowsAffected() const override { return rowsAffected_; }

 private:
  enum class Read { Integer, Real, Timestamp, Text };
  void readColumn(SQLUSMALLINT number, Read how, SAField& field);

  SQLHSTMT stmt_;
  std::vector<std::u16string> columns_;
  std::vector<Read> reads_;
  long rowsAffected_ = 0;
};

}  // namespace kr::sqlkit
