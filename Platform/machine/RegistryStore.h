// The machine's registry as stored: keys in a tree under the predefined roots, values
// typed and kept as the bytes written. Names compare without regard to case.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "machine/SqliteDb.h"

namespace kr::machine::registry {

using KeyId = std::int64_t;

enum class Root : KeyId { LocalMachine = 1, CurrentUser = 2, Users = 3, ClassesRoot = 4 };

// Per-key access rule, so that refused opens can be produced.
enum class AccessRule { Normal, ReadOnly, Denied };

struct Value {
  std::string name;
  std::uint32_t type = 0;
  std::vector<std::uint8_t> data;
};

KRAPI const char* rootName(Root root);
KRAPI std::optional<Root> parseRoot(const std::string& name);

// The stored path of a key path as a process sees it in one view: from the 32-bit view,
// HKLM\SOFTWARE\X is HKLM\SOFTWARE\WOW6432Node\X.
KRAPI std::vector<std::string> viewPath(Root root, std::vector<std::string> parts, bool view64);
KRAPI std::vector<std::string> splitPath(const std::string& path);

KRAPI std::optional<KeyId> findKey(SqliteDb& db, KeyId parent, const std::string& name);
KRAPI KeyId createKey(SqliteDb& db, KeyId parent, const std::string& name);
// Finds or creates every key of a backslash-separated path under a root.
KRAPI KeyId ensurePath(SqliteDb& db, Root root, const std::string& path);
KRAPI std::optional<KeyId> findPath(SqliteDb& db, Root root, const std::string& path);

KRAPI AccessRule accessRule(SqliteDb& db, KeyId key);
KRAPI void setAccessRule(SqliteDb& db, KeyId key, AccessRule rule);
KRAPI std::string keyName(SqliteDb& db, KeyId key);

// The spelling under which a value of the key is stored, when it is stored at all.
KRAPI std::string valueSpelling(SqliteDb& db, KeyId key, const std::string& name);
KRAPI std::optional<Value> getValue(SqliteDb& db, KeyId key, const std::string& name);
KRAPI void setValue(SqliteDb& db, KeyId key, const Value& value);
KRAPI bool deleteValue(SqliteDb& db, KeyId key, const std::string& name);
// Deletes a key with its subkeys and values.
KRAPI void deleteTree(SqliteDb& db, KeyId key);

KRAPI std::vector<std::string> subkeyNames(SqliteDb& db, KeyId key);
KRAPI std::vector<Value> values(SqliteDb& db, KeyId key);

// Typed helpers for the defaults that machine modules write.
KRAPI void setString(SqliteDb& db, Root root, const std::string& path, const std::string& name, const std::string& utf8,
                     std::uint32_t type = 1);
KRAPI void setDword(SqliteDb& db, Root root, const std::string& path, const std::string& name, std::uint32_t value);
// A REG_SZ value as UTF-8, empty when absent or of another type.
KRAPI std::string getString(SqliteDb& db, Root root, const std::string& path, const std::string& name);

}  // namespace kr::machine::registry
