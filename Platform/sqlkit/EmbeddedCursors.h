// The cursors of the embedded instances: one that steps a SQLite statement as rows are
// fetched, and one over rows kept in memory (the result set of a batch).
#pragma once

#include <sqlite3.h>

#include <functional>
#include <vector>

#include "sqlkit/Session.h"
#include "sqlkit/SqliteValues.h"

namespace kr::sqlkit {

class StatementCursor : public Cursor {
 public:
  // The statement has been stepped once with the result firstStep; release runs when the
  // cursor is done with it.
  StatementCursor(sqlite3* db, sqlite3_stmt* stmt, int firstStep, std::function<void(sqlite3_stmt*)> release);
  ~StatementCursor() override;

  bool hasResultSet() const override { return !columns_.empty(); }
  const std::vector<std::u16string>& columnNames() const override { return columns_; }
  bool next(std::vector<SAField>& fields) override;
  long rowsAffected() const override { return rowsAffected_; }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_;
  std::function<void(sqlite3_stmt*)> release_;
  std::vector<std::u16string> columns_;
  std::vector<bool> dateColumns_;
  bool rowPending_;
  long rowsAffected_ = 0;
};

class MemoryCursor : public Cursor {
 public:
  MemoryCursor() = default;
  // Reads every row of a statement stepped once with firstStep.
  MemoryCursor(sqlite3* db, sqlite3_stmt* stmt, int firstStep);

  bool hasResultSet() const override { return !columns_.empty(); }
  const std::vector<std::u16string>& columnNames() const override { return columns_; }
  bool next(std::vector<SAField>& fields) override;
  long rowsAffected() const override { return rowsAffected_; }
  void setRowsAffected(long rows) { rowsAffected_ = rows; }

 private:
  std::vector<std::u16string> columns_;
  std::vector<bool> dateColumns_;
  std::vector<std::vector<Cell>> rows_;
  std::size_t nextRow_ = 0;
  long rowsAffected_ = 0;
};

// Column names and date flags of a prepared statement.
void describeColumns(sqlite3_stmt* stmt, std::vector<std::u16string>& names, std::vector<bool>& dates);

}  // namespace kr::sqlkit
