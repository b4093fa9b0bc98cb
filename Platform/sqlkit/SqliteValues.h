// Values between the kit and SQLite: binding parameters, reading columns into fields, and
// SQLite's errors as SQL Server's error numbers.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "sqlkit/SQLAPI.h"

namespace kr::sqlkit {

// One value held apart from a statement (a variable of a batch, a row kept in memory).
struct Cell {
  int type = SQLITE_NULL;
  std::int64_t integer = 0;
  double real = 0;
  std::u16string text;
};

void bindParam(sqlite3_stmt* stmt, int index, const SAValueRead& value);
void bindCell(sqlite3_stmt* stmt, int index, const Cell& cell);
Cell readCell(sqlite3_stmt* stmt, int column);
// dateColumn: the column is declared as a date, so its texts are read as date-times.
void readField(sqlite3_stmt* stmt, int column, bool dateColumn, SAField& field);
void cellToField(const Cell& cell, bool dateColumn, SAField& field);
bool isDateColumn(sqlite3_stmt* stmt, int column);

// SQLite's failure of rc on db as the error SQL Server gives for the same fault.
SAException sqliteError(sqlite3* db, int rc);

}  // namespace kr::sqlkit
