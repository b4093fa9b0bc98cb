/*
 * Wraps a SQLite connection so that callers work with borrowed statements and scoped transactions,
 * and failures surface as StoreError. SqliteDb owns the connection and a cache of compiled
 * statements keyed by SQL text; prepare() lends one out as a Statement, which is bound, stepped
 * and read, and on destruction is reset for the next borrower. A Transaction holds the
 * connection's mutex from BEGIN to its end and rolls back unless commit() succeeded. Outside a
 * Transaction, callers lock mutex() themselves around a statement's use.
 */
#include "machine/SqliteDb.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kr::machine {

namespace {

// SQLite keeps the message of the latest call on the connection, so this must run before another
// call replaces it.
[[noreturn]] void fail(sqlite3* db, const std::string& what) {
  throw StoreError(what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

// ROW and DONE are normal outcomes of stepping, not errors, so they pass along with OK.
void check(sqlite3* db, int rc, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) fail(db, what);
}

// A new state file is made readable by its owner only before SQLite opens it: it holds
// password hashes. SQLite gives its journal files the same mode.
void createOwnerOnly(const std::string& path) {
  if (path.empty() || path == ":memory:" || path.rfind("file:", 0) == 0) return;
  // O_EXCL makes creation and the 0600 mode one step. A file that exists already gives EEXIST,
  // which is accepted, and keeps its mode and contents.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
  } else if (errno != EEXIST) {
    throw StoreError("cannot create " + path + ": " + std::strerror(errno));
  }
}

}  // namespace

Statement::~Statement() {
  if (stmt_) {
    // The reset ends a query left half read, which would otherwise keep its read lock. Clearing
    // the bindings turns parameters back to NULL, so the next borrower can't inherit old values. A
    // moved-from Statement holds null and skips both.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
}

Statement& Statement::bind(int index, std::int64_t value) & {
  check(sqlite3_db_handle(stmt_), sqlite3_bind_int64(stmt_, index, value), "bind");
  return *this;
}

Statement& Statement::bind(int index, std::string_view text) & {
  // SQLITE_TRANSIENT makes SQLite copy the text at once, so the caller's buffer may go away before
  // step().
  check(sqlite3_db_handle(stmt_),
        sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT), "bind");
  return *this;
}

Statement& Statement::bindBlob(int index, const void* data, std::size_t size) & {
  // SQLite binds NULL when given a null pointer. Pointing at this byte with length 0 stores an
  // empty blob instead, which isNull() can tell from NULL.
  static const std::uint8_t empty = 0;
  check(sqlite3_db_handle(stmt_),
        sqlite3_bind_blob(stmt_, index, size ? data : &empty, static_cast<int>(size), SQLITE_TRANSIENT), "bind");
  return *this;
}

Statement& Statement::bindNull(int index) & {
  check(sqlite3_db_handle(stmt_), sqlite3_bind_null(stmt_, index), "bind");
  return *this;
}

bool Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  fail(sqlite3_db_handle(stmt_), std::string("machine state: ") + sqlite3_sql(stmt_));
}

void Statement::run() {
  while (step()) {
  }
}

std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string Statement::text(int column) const {
  // The text is fetched before its byte count because fetching may convert the value to UTF-8,
  // which changes the length. Using the count keeps embedded zero bytes; NULL becomes an empty
  // string.
  const auto* p = sqlite3_column_text(stmt_, column);
  return p ? std::string(reinterpret_cast<const char*>(p), sqlite3_column_bytes(stmt_, column)) : std::string();
}

const void* Statement::blobData(int column) const { return sqlite3_column_blob(stmt_, column); }
int Statement::blobSize(int column) const { return sqlite3_column_bytes(stmt_, column); }

std::vector<std::uint8_t> Statement::blob(int column) const {
  const auto* p = static_cast<const std::uint8_t*>(blobData(column));
  // SQLite returns a null pointer for a zero-length blob as well as for NULL, so both give an
  // empty vector; isNull() tells them apart.
  return p ? std::vector<std::uint8_t>(p, p + blobSize(column)) : std::vector<std::uint8_t>();
}

bool Statement::isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

SqliteDb::SqliteDb(const std::string& path, Mode mode) {
  int flags = SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_URI;
  flags |= mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
  if (mode == Mode::Create) {
    createOwnerOnly(path);
    flags |= SQLITE_OPEN_CREATE;
  }
  if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
    // The message is copied before the close frees the connection that holds it. The destructor
    // does not run when a constructor throws, so the handle must be closed here.
    const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw StoreError("cannot open " + path + ": " + message);
  }
  // A call that meets another connection's lock keeps trying for up to 10 seconds before it fails
  // as busy.
  sqlite3_busy_timeout(db_, 10000);
  sqlite3_extended_result_codes(db_, 0);
  // In WAL mode this keeps every commit atomic and safe from a crashed process, without
  // waiting for the disk on each registry write.
  if (mode != Mode::ReadOnly) sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
}

SqliteDb::~SqliteDb() {
  // sqlite3_close refuses a connection that still has statements, so they are finalized first. No
  // Statement may outlive its SqliteDb.
  for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
  sqlite3_close(db_);
}

Statement SqliteDb::prepare(std::string_view sql) {
  auto found = cache_.find(sql);
  // The same handle is lent again for the same text, so two live Statements with equal SQL would
  // share one cursor and one set of bindings. Release the first before preparing that text again.
  if (found != cache_.end()) return Statement(found->second);
  std::string key(sql);
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v3(db_, key.c_str(), static_cast<int>(key.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) !=
      SQLITE_OK)
    fail(db_, "machine state: " + key);
  cache_.emplace(std::move(key), stmt);
  return Statement(stmt);
}

void SqliteDb::exec(const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : sqlite3_errmsg(db_);
    sqlite3_free(error);
    throw StoreError("machine state: " + message);
  }
}

std::int64_t SqliteDb::lastInsertId() const { return sqlite3_last_insert_rowid(db_); }
int SqliteDb::changes() const { return sqlite3_changes(db_); }

// IMMEDIATE takes the write lock up front, so waiting for another writer happens here and not
// midway through the work. The mutex is recursive, but transactions do not nest: a second BEGIN on
// the same connection raises StoreError.
Transaction::Transaction(SqliteDb& db) : db_(db), lock_(db.mutex()) { db_.exec("BEGIN IMMEDIATE"); }

Transaction::~Transaction() {
  if (!done_) {
    try {
      db_.exec("ROLLBACK");
    } catch (const StoreError&) {
      // The transaction is gone already; nothing is left to undo.
    }
  }
}

void Transaction::commit() {
  db_.exec("COMMIT");
  // Set only after COMMIT succeeds; if it throws, the destructor still rolls back.
  done_ = true;
}

}  // namespace kr::machine
