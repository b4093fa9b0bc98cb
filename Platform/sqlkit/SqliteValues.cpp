/*
 * Carries values into and out of SQLite statements and turns SQLite's failures into SAException. A
 * value reaches a field directly through readField, or is held in a Cell by readCell and delivered
 * later by cellToField or bound again by bindCell. Date-times are bound as text and become dates
 * again only where the caller marks the column as a date, which isDateColumn can decide.
 */
#include "sqlkit/SqliteValues.h"

#include <strings.h>

#include <cstring>

#include "crt/Utf.h"
#include "sqlkit/DateText.h"
#include "sqlkit/FieldWriter.h"
#include "sqlkit/KitErrors.h"
#include "sqlkit/TsqlFunctions.h"
#include "sqlkit/TsqlTableChecks.h"

namespace kr::sqlkit {

namespace {

// SQLite's UTF-16 calls take lengths in bytes, not characters: u"abc" counts as 6.
int bytesOf(const std::u16string& text) { return static_cast<int>(text.size() * sizeof(char16_t)); }

void setText(SAField& field, std::u16string_view text, bool dateColumn) {
  // Text that does not parse as a date falls through and is delivered as a plain string, so the
  // read does not fail.
  if (dateColumn)
    if (auto date = parseDateTime(toUtf8(text))) return FieldWriter::setDateTime(field, *date);
  FieldWriter::setString(field, text);
}

// The name in SQLite's "no such table: X" after the prefix, as SQL Server quotes it.
std::u16string nameAfter(const std::string& message, const char* prefix) {
  const auto at = message.find(prefix);
  std::string name = at == std::string::npos ? message : message.substr(at + std::strlen(prefix));
  // Only names under "main." are shortened, up to their last dot: "main.Services" becomes
  // "Services", while other dotted names stay whole.
  if (auto dot = name.rfind('.'); dot != std::string::npos && name.compare(0, 5, "main.") == 0) name.erase(0, dot + 1);
  return fromUtf8(name);
}

}  // namespace

void bindParam(sqlite3_stmt* stmt, int index, const SAValueRead& value) {
  // NULL is tested before the type, since a parameter can have a type and still be NULL.
  if (value.isNull()) {
    sqlite3_bind_null(stmt, index);
    return;
  }
  switch (value.DataType()) {
    case SA_dtBool:
    case SA_dtLong:
      sqlite3_bind_int(stmt, index, value.asLong());
      break;
    case SA_dtDouble:
      sqlite3_bind_double(stmt, index, value.asDouble());
      break;
    case SA_dtDateTime: {
      const std::string text = formatStoredDateTime(value.asDateTime());
      // SQLITE_TRANSIENT makes SQLite copy the text, which is needed because the local string is
      // gone before the statement runs.
      sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
      break;
    }
    default: {
      const SAString text = value.asString();
      sqlite3_bind_text16(stmt, index, text.data(), bytesOf(text), SQLITE_TRANSIENT);
    }
  }
}

void bindCell(sqlite3_stmt* stmt, int index, const Cell& cell) {
  switch (cell.type) {
    case SQLITE_INTEGER:
      sqlite3_bind_int64(stmt, index, cell.integer);
      break;
    case SQLITE_FLOAT:
      sqlite3_bind_double(stmt, index, cell.real);
      break;
    case SQLITE_NULL:
      sqlite3_bind_null(stmt, index);
      break;
    default:
      sqlite3_bind_text16(stmt, index, cell.text.data(), bytesOf(cell.text), SQLITE_TRANSIENT);
  }
}

Cell readCell(sqlite3_stmt* stmt, int column) {
  Cell cell;
  // The type must be read before the text call below, which may convert the value and leave its
  // reported type undefined.
  cell.type = sqlite3_column_type(stmt, column);
  if (cell.type == SQLITE_INTEGER) cell.integer = sqlite3_column_int64(stmt, column);
  if (cell.type == SQLITE_FLOAT) cell.real = sqlite3_column_double(stmt, column);
  if (cell.type == SQLITE_TEXT || cell.type == SQLITE_BLOB) {
    const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(stmt, column));
    // The byte count is asked for after the UTF-16 text, so that it measures the converted form;
    // halving it gives the characters.
    cell.text.assign(text, static_cast<std::size_t>(sqlite3_column_bytes16(stmt, column)) / sizeof(char16_t));
    // A blob is kept as text from here on, so bindCell and cellToField need no blob case.
    cell.type = SQLITE_TEXT;
  }
  return cell;
}

void readField(sqlite3_stmt* stmt, int column, bool dateColumn, SAField& field) {
  switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_NULL:
      FieldWriter::setNull(field);
      break;
    case SQLITE_INTEGER:
      FieldWriter::setInteger(field, sqlite3_column_int64(stmt, column));
      break;
    case SQLITE_FLOAT:
      FieldWriter::setDouble(field, sqlite3_column_double(stmt, column));
      break;
    default: {
      const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(stmt, column));
      const auto length = static_cast<std::size_t>(sqlite3_column_bytes16(stmt, column)) / sizeof(char16_t);
      setText(field, std::u16string_view(text, length), dateColumn);
    }
  }
}

void cellToField(const Cell& cell, bool dateColumn, SAField& field) {
  switch (cell.type) {
    case SQLITE_NULL:
      FieldWriter::setNull(field);
      break;
    case SQLITE_INTEGER:
      FieldWriter::setInteger(field, cell.integer);
      break;
    case SQLITE_FLOAT:
      FieldWriter::setDouble(field, cell.real);
      break;
    default:
      setText(field, cell.text, dateColumn);
  }
}

// Matches "DATE" anywhere in the declared type, whatever its case, so DATETIME counts too. SQLite
// reports no declared type for an expression, and its result is therefore not treated as a date.
bool isDateColumn(sqlite3_stmt* stmt, int column) {
  const char* declared = sqlite3_column_decltype(stmt, column);
  return declared && strcasestr(declared, "DATE");
}

SAException sqliteError(sqlite3* db, int rc) {
  // Copied at once, because later calls on the same connection may overwrite SQLite's message
  // buffer.
  const std::string message = sqlite3_errmsg(db);
  const int extended = sqlite3_extended_errcode(db);
  // The order of the tests matters: an error recognised in the message by raisedError wins over
  // whatever code SQLite reports.
  if (auto raised = raisedError(message)) return *raised;
  const std::u16string text = fromUtf8(message);
  // A failed CHECK is offered to storageError first; if that does not recognise the message, the
  // switch below reports an ordinary constraint conflict.
  if (extended == SQLITE_CONSTRAINT_CHECK)
    if (auto stored = storageError(message)) return *stored;
  // The extended code is needed here, since all these failures share the primary code
  // SQLITE_CONSTRAINT.
  switch (extended) {
    case SQLITE_CONSTRAINT_PRIMARYKEY:
    case SQLITE_CONSTRAINT_UNIQUE:
      return SAException(
          kDuplicateKey,
          u"Violation of PRIMARY KEY or UNIQUE constraint. Cannot insert duplicate key (" + text + u").");
    case SQLITE_CONSTRAINT_NOTNULL:
      return SAException(kCannotInsertNull,
                         u"Cannot insert the value NULL into a column that does not allow nulls (" + text + u").");
    case SQLITE_CONSTRAINT_FOREIGNKEY:
    case SQLITE_CONSTRAINT_CHECK:
      return SAException(kConstraintConflict, u"The statement conflicted with a constraint (" + text + u").");
    default:
      break;
  }
  // The low byte of a result code is its primary code, so extended variants match as well:
  // SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xff is 5, SQLITE_BUSY.
  if ((rc & 0xff) == SQLITE_MISMATCH)
    return SAException(kConversionFailed, u"Conversion failed when storing a value into a whole-number column.");
  if ((rc & 0xff) == SQLITE_READONLY)
    return SAException(kDatabaseReadOnly, u"Failed to update database because the database is read-only.");
  if ((rc & 0xff) == SQLITE_AUTH || message == "not authorized")
    return SAException(229, u"The permission was denied on the object (" + text + u").");
  if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED)
    return SAException(1222, u"Lock request time out period exceeded.");
  // SQLite gives these faults the same generic error code, so from here on only the wording of the
  // message tells them apart.
  if (message.rfind("no such table: ", 0) == 0)
    return SAException(kInvalidObjectName, u"Invalid object name '" + nameAfter(message, "no such table: ") + u"'.");
  if (message.rfind("no such column: ", 0) == 0)
    return SAException(kInvalidColumnName, u"Invalid column name '" + nameAfter(message, "no such column: ") + u"'.");
  if (message.find("already exists") != std::string::npos)
    return SAException(2714, u"There is already an object of this name in the database (" + text + u").");
  if (message.find("syntax error") != std::string::npos || message.find("incomplete input") != std::string::npos)
    return SAException(kIncorrectSyntax, u"Incorrect syntax (" + text + u").");
  // Whatever matched nothing above keeps SQLite's own text under the general code.
  return SAException(kGeneralError, text);
}

}  // namespace kr::sqlkit
