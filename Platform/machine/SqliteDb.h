// A small RAII layer over SQLite for the machine's state database.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "win32/Types.h"

struct sqlite3;
struct sqlite3_stmt;

namespace kr::machine {

// Raised when the state database cannot be read or written; carries SQLite's message.
class KRAPI StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One prepared statement borrowed from the database's cache; reset when released.
class KRAPI Statement {
 public:
  explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  Statement(Statement&& other) noexcept : stmt_(other.stmt_) { other.stmt_ = nullptr; }
  ~Statement();

  Statement& bind(int index, std::int64_t value) &;
  Statement& bind(int index, std::string_view text) &;
  Statement& bindBlob(int index, const void* data, std::size_t size) &;
  Statement& bindNull(int index) &;
  // The same on a temporary, so that `auto row = db.prepare(…).bind(…)` keeps it.
  Statement&& bind(int index, std::int64_t value) && { return std::move(bind(index, value)); }
  Statement&& bind(int index, std::string_view text) && { return std::move(bind(index, text)); }
  Statement&& bind(int index, const std::string& text) && { return std::move(bind(index, std::string_view(text))); }
  Statement&& bind(int index, const char* text) && { return std::move(bind(index, std::string_view(text))); }
  Statement& bind(int index, const std::string& text) & { return bind(index, std::string_view(text)); }
  Statement& bind(int index, const char* text) & { return bind(index, std::string_view(text)); }
  Statement&& bindBlob(int index, const void* data, std::size_t size) && {
    return std::move(bindBlob(index, data, size));
  }
  Statement&& bindNull(int index) && { return std::move(bindNull(index)); }

  // Steps once; true while a row is available.
  bool step();
  // Runs to completion.
  void run();

  std::int64_t integer(int column) const;
  std::string text(int column) const;
  std::vector<std::uint8_t> blob(int column) const;
  const void* blobData(int column) const;
  int blobSize(int column) const;
  bool isNull(int column) const;

 private:
  sqlite3_stmt* stmt_;
};

class KRAPI SqliteDb {
 public:
  // ReadOnly opens without writing to the database or beside it; paths may be URIs.
  // Create makes a file that is absent readable and writable by its owner only.
  enum class Mode { OpenExisting, Create, ReadOnly };
  SqliteDb(const std::string& path, Mode mode);
  ~SqliteDb();
  SqliteDb(const SqliteDb&) = delete;
  SqliteDb& operator=(const SqliteDb&) = delete;

  // A cached prepared statement for the SQL text; callers hold the lock while using it.
  Statement prepare(std::string_view sql);
  void exec(const std::string& sql);
  std::int64_t lastInsertId() const;
  int changes() const;

  // Serialises use of the connection and its statement cache across threads.
  std::recursive_mutex& mutex() { return mutex_; }

 private:
  sqlite3* db_ = nullptr;
  std::recursive_mutex mutex_;
  // Looked up by the SQL text as given, without copying it.
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
  };
  std::unordered_map<std::string, sqlite3_stmt*, TextHash, std::equal_to<>> cache_;
};

// A write transaction that retries while another process holds the database.
class KRAPI Transaction {
 public:
  explicit Transaction(SqliteDb& db);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit();

 private:
  SqliteDb& db_;
  std::unique_lock<std::recursive_mutex> lock_;
  bool done_ = false;
};

}  // namespace kr::machine
