/*
 * Delivers the rows of SQLite statements as fields. StatementCursor holds one row ready in the
 * statement and steps on after copying it, while MemoryCursor reads all rows when it is built and
 * needs the statement no further. Both take their column names and date flags from
 * describeColumns, and no columns means no result set.
 */
#include "sqlkit/EmbeddedCursors.h"

namespace kr::sqlkit {

void describeColumns(sqlite3_stmt* stmt, std::vector<std::u16string>& names, std::vector<bool>& dates) {
  const int count = sqlite3_column_count(stmt);
  names.clear();
  dates.clear();
  for (int i = 0; i < count; ++i) {
    const auto* name = static_cast<const char16_t*>(sqlite3_column_name16(stmt, i));
    names.emplace_back(name ? name : u"");
    dates.push_back(isDateColumn(stmt, i));
  }
}

StatementCursor::StatementCursor(sqlite3* db, sqlite3_stmt* stmt, int firstStep,
                                 std::function<void(sqlite3_stmt*)> release)
    : db_(db), stmt_(stmt), release_(std::move(release)), rowPending_(firstStep == SQLITE_ROW) {
  describeColumns(stmt_, columns_, dateColumns_);
  // Read at once, because a later change on the same connection would replace the count.
  if (columns_.empty()) rowsAffected_ = sqlite3_changes(db_);
}

// The callback given by the creator decides what becomes of the statement.
StatementCursor::~StatementCursor() { release_(stmt_); }

bool StatementCursor::next(std::vector<SAField>& fields) {
  if (!rowPending_) return false;
  // The values are copied before the step, which invalidates the current row.
  for (std::size_t i = 0; i < fields.size(); ++i) readField(stmt_, static_cast<int>(i), dateColumns_[i], fields[i]);
  const int rc = sqlite3_step(stmt_);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
    // After a failed step there is no row to read, so a further call returns false.
    rowPending_ = false;
    throw sqliteError(db_, rc);
  }
  rowPending_ = rc == SQLITE_ROW;
  return true;
}

MemoryCursor::MemoryCursor(sqlite3* db, sqlite3_stmt* stmt, int firstStep) {
  describeColumns(stmt, columns_, dateColumns_);
  // The first step was made by the caller, so its result starts the loop, and a failed one throws
  // here.
  for (int rc = firstStep; rc != SQLITE_DONE; rc = sqlite3_step(stmt)) {
    if (rc != SQLITE_ROW) throw sqliteError(db, rc);
    auto& row = rows_.emplace_back();
    for (int i = 0; i < static_cast<int>(columns_.size()); ++i) row.push_back(readCell(stmt, i));
  }
}

bool MemoryCursor::next(std::vector<SAField>& fields) {
  if (nextRow_ >= rows_.size()) return false;
  const auto& row = rows_[nextRow_++];
  for (std::size_t i = 0; i < fields.size() && i < row.size(); ++i) cellToField(row[i], dateColumns_[i], fields[i]);
  return true;
}

}  // namespace kr::sqlkit
