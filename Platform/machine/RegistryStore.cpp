/*
 * Keeps the registry in two SQLite tables, one of keys linked by parent id and one of values, and
 * resolves paths from a root downwards, one part at a time. The roots are rows whose ids equal the
 * Root enumerators and whose parent is 0, so a Root casts straight to a KeyId. Lookups first map a
 * name to its stored spelling, because the database folds only ASCII case. Functions call one
 * another while holding db.mutex(), so that mutex must let the same thread lock it again.
 */
#include "machine/RegistryStore.h"

#include <Poco/UTF8String.h>
#include <strings.h>

#include <cstring>
#include <sstream>

#include "crt/Utf.h"
#include "machine/MachineModule.h"

namespace kr::machine::registry {

namespace {

constexpr std::uint32_t kRegSz = 1;
constexpr std::uint32_t kRegDword = 4;

struct RootEntry {
  Root root;
  const char* name;
  const char* shortName;
};

constexpr RootEntry kRoots[] = {
    {Root::LocalMachine, "HKEY_LOCAL_MACHINE", "HKLM"},
    {Root::CurrentUser, "HKEY_CURRENT_USER", "HKCU"},
    {Root::Users, "HKEY_USERS", "HKU"},
    {Root::ClassesRoot, "HKEY_CLASSES_ROOT", "HKCR"},
};

// NOCASE in the column definitions applies to comparisons and to the uniqueness rules alike, so
// "Software" and "SOFTWARE" cannot both exist under one parent.
void createSchema(SqliteDb& db) {
  db.exec(
      "CREATE TABLE reg_keys(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL, name TEXT NOT NULL COLLATE NOCASE,"
      " access TEXT NOT NULL DEFAULT '', UNIQUE(parent, name));"
      "CREATE TABLE reg_values(key INTEGER NOT NULL, name TEXT NOT NULL COLLATE NOCASE, type INTEGER NOT NULL,"
      " data BLOB NOT NULL, PRIMARY KEY(key, name)) WITHOUT ROWID;");
  // The ids must be the enumerators' numbers, since ensurePath() and findPath() start from a cast
  // Root.
  for (const auto& entry : kRoots)
    db.prepare("INSERT INTO reg_keys(id, parent, name) VALUES(?1, 0, ?2)")
        .bind(1, static_cast<std::int64_t>(entry.root))
        .bind(2, std::string_view(entry.name))
        .run();
}

const ModuleRegistration registration{{"registry", createSchema, nullptr, -100}};

// The terminating zero is part of the stored data, as is usual for registry strings: "AB" becomes
// 6 bytes, two for each letter and two for the terminator.
std::vector<std::uint8_t> utf16Bytes(const std::string& utf8) {
  std::u16string wide = fromUtf8(utf8);
  wide.push_back(u'\0');
  std::vector<std::uint8_t> bytes(wide.size() * 2);
  std::memcpy(bytes.data(), wide.data(), bytes.size());
  return bytes;
}

bool isAscii(const std::string& name) {
  for (const unsigned char c : name)
    if (c >= 0x80) return false;
  return true;
}

// The stored spelling of a name among the names a query lists, compared without regard
// to case in all of Unicode (the database's own comparison folds A to Z only); the name
// itself when none matches.
std::string spelledAsStored(SqliteDb& db, const char* siblings, KeyId parent, const std::string& name) {
  // An ASCII name needs no search, because the column's collation already folds it.
  if (isAscii(name)) return name;
  std::lock_guard lock(db.mutex());
  auto rows = db.prepare(siblings).bind(1, parent);
  while (rows.step()) {
    const std::string stored = rows.text(0);
    // With "Ärger" stored, a query for "ÄRGER" returns "Ärger", which the SQL comparison then
    // matches.
    if (!isAscii(stored) && Poco::UTF8::icompare(stored, name) == 0) return stored;
  }
  return name;
}

std::string keySpelling(SqliteDb& db, KeyId parent, const std::string& name) {
  return spelledAsStored(db, "SELECT name FROM reg_keys WHERE parent = ?1", parent, name);
}

// Normal is written as the empty string, which is also the column's default, so a newly created
// key reads back as Normal.
const char* accessText(AccessRule rule) {
  switch (rule) {
    case AccessRule::ReadOnly:
      return "readonly";
    case AccessRule::Denied:
      return "denied";
    case AccessRule::Normal:
      break;
  }
  return "";
}

}  // namespace

// Empty parts are dropped, so leading, doubled and trailing backslashes do not matter:
// "\SOFTWARE\\X" gives "SOFTWARE" and "X". An empty path gives no parts and so stands for the root
// itself.
std::vector<std::string> splitPath(const std::string& path) {
  std::vector<std::string> parts;
  std::stringstream in(path);
  std::string part;
  while (std::getline(in, part, '\\'))
    if (!part.empty()) parts.push_back(part);
  return parts;
}

std::vector<std::string> viewPath(Root root, std::vector<std::string> parts, bool view64) {
  // Two parts are required, so SOFTWARE itself is not redirected, while SOFTWARE\X gets
  // WOW6432Node as its second part. A path that already names WOW6432Node there is left alone, or
  // the node would be inserted twice.
  if (!view64 && root == Root::LocalMachine && parts.size() >= 2 && strcasecmp(parts[0].c_str(), "SOFTWARE") == 0 &&
      strcasecmp(parts[1].c_str(), "WOW6432Node") != 0)
    parts.insert(parts.begin() + 1, "WOW6432Node");
  return parts;
}

const char* rootName(Root root) {
  for (const auto& entry : kRoots)
    if (entry.root == root) return entry.name;
  return "";
}

// Takes the long or the short name in any case, so "hklm" gives Root::LocalMachine.
std::optional<Root> parseRoot(const std::string& name) {
  for (const auto& entry : kRoots)
    if (strcasecmp(name.c_str(), entry.name) == 0 || strcasecmp(name.c_str(), entry.shortName) == 0) return entry.root;
  return std::nullopt;
}

std::string valueSpelling(SqliteDb& db, KeyId key, const std::string& name) {
  return spelledAsStored(db, "SELECT name FROM reg_values WHERE key = ?1", key, name);
}

std::optional<KeyId> findKey(SqliteDb& db, KeyId parent, const std::string& name) {
  // The lock spans the spelling search and the select, so both see the same rows.
  std::lock_guard lock(db.mutex());
  auto row = db.prepare("SELECT id FROM reg_keys WHERE parent = ?1 AND name = ?2")
                 .bind(1, parent)
                 .bind(2, keySpelling(db, parent, name));
  if (!row.step()) return std::nullopt;
  return row.integer(0);
}

KeyId createKey(SqliteDb& db, KeyId parent, const std::string& name) {
  std::lock_guard lock(db.mutex());
  // An existing key is left as it is, and its id is read back below just like that of a new one.
  // Binding the stored spelling keeps a non-ASCII name from gaining a sibling that differs only in
  // case.
  db.prepare("INSERT INTO reg_keys(parent, name) VALUES(?1, ?2) ON CONFLICT DO NOTHING")
      .bind(1, parent)
      .bind(2, keySpelling(db, parent, name))
      .run();
  return *findKey(db, parent, name);
}

KeyId ensurePath(SqliteDb& db, Root root, const std::string& path) {
  KeyId key = static_cast<KeyId>(root);
  for (const auto& part : splitPath(path)) key = createKey(db, key, part);
  return key;
}

// Unlike ensurePath(), this creates nothing and gives up at the first missing part.
std::optional<KeyId> findPath(SqliteDb& db, Root root, const std::string& path) {
  KeyId key = static_cast<KeyId>(root);
  for (const auto& part : splitPath(path)) {
    auto next = findKey(db, key, part);
    if (!next) return std::nullopt;
    key = *next;
  }
  return key;
}

// An unknown key and an unrecognised text both count as Normal.
AccessRule accessRule(SqliteDb& db, KeyId key) {
  std::lock_guard lock(db.mutex());
  auto row = db.prepare("SELECT access FROM reg_keys WHERE id = ?1").bind(1, key);
  if (!row.step()) return AccessRule::Normal;
  const std::string text = row.text(0);
  if (text == "readonly") return AccessRule::ReadOnly;
  if (text == "denied") return AccessRule::Denied;
  return AccessRule::Normal;
}

void setAccessRule(SqliteDb& db, KeyId key, AccessRule rule) {
  std::lock_guard lock(db.mutex());
  db.prepare("UPDATE reg_keys SET access = ?2 WHERE id = ?1")
      .bind(1, key)
      .bind(2, std::string_view(accessText(rule)))
      .run();
}

std::string keyName(SqliteDb& db, KeyId key) {
  std::lock_guard lock(db.mutex());
  std::string path;
  // Climbs by parent id and puts each name in front, giving for example
  // HKEY_LOCAL_MACHINE\SOFTWARE\X. A root's parent is 0, which ends the loop; an id without a row
  // gives an empty string.
  while (key != 0) {
    auto row = db.prepare("SELECT parent, name FROM reg_keys WHERE id = ?1").bind(1, key);
    if (!row.step()) break;
    path = row.text(1) + (path.empty() ? "" : "\\" + path);
    key = row.integer(0);
  }
  return path;
}

std::optional<Value> getValue(SqliteDb& db, KeyId key, const std::string& name) {
  std::lock_guard lock(db.mutex());
  auto row = db.prepare("SELECT name, type, data FROM reg_values WHERE key = ?1 AND name = ?2")
                 .bind(1, key)
                 .bind(2, valueSpelling(db, key, name));
  if (!row.step()) return std::nullopt;
  // The name returned is the stored spelling, which may differ in case from the one asked for.
  return Value{row.text(0), static_cast<std::uint32_t>(row.integer(1)), row.blob(2)};
}

void setValue(SqliteDb& db, KeyId key, const Value& value) {
  std::lock_guard lock(db.mutex());
  // A value keeps the spelling of its first writer, as Windows does.
  db.prepare(
        "INSERT INTO reg_values(key, name, type, data) VALUES(?1, ?2, ?3, ?4)"
        " ON CONFLICT(key, name) DO UPDATE SET type = ?3, data = ?4")
      .bind(1, key)
      .bind(2, valueSpelling(db, key, value.name))
      .bind(3, static_cast<std::int64_t>(value.type))
      .bindBlob(4, value.data.data(), value.data.size())
      .run();
}

bool deleteValue(SqliteDb& db, KeyId key, const std::string& name) {
  std::lock_guard lock(db.mutex());
  db.prepare("DELETE FROM reg_values WHERE key = ?1 AND name = ?2")
      .bind(1, key)
      .bind(2, valueSpelling(db, key, name))
      .run();
  // Read while the lock is still held, before another thread's statement can replace the count.
  return db.changes() > 0;
}

void deleteTree(SqliteDb& db, KeyId key) {
  std::lock_guard lock(db.mutex());
  std::vector<KeyId> children;
  {
    // The ids are gathered first and the query is closed with this block, so the recursive deletes
    // do not change the table under an open cursor.
    auto rows = db.prepare("SELECT id FROM reg_keys WHERE parent = ?1").bind(1, key);
    while (rows.step()) children.push_back(rows.integer(0));
  }
  for (KeyId child : children) deleteTree(db, child);
  db.prepare("DELETE FROM reg_values WHERE key = ?1").bind(1, key).run();
  // The condition on parent spares the root rows: deleting the tree of a root empties it, but its
  // fixed id stays valid.
  db.prepare("DELETE FROM reg_keys WHERE id = ?1 AND parent <> 0").bind(1, key).run();
}

std::vector<std::string> subkeyNames(SqliteDb& db, KeyId key) {
  std::lock_guard lock(db.mutex());
  std::vector<std::string> names;
  // The order follows the column's NOCASE collation, so "alpha" comes before "Beta".
  auto rows = db.prepare("SELECT name FROM reg_keys WHERE parent = ?1 ORDER BY name").bind(1, key);
  while (rows.step()) names.push_back(rows.text(0));
  return names;
}

std::vector<Value> values(SqliteDb& db, KeyId key) {
  std::lock_guard lock(db.mutex());
  std::vector<Value> list;
  auto rows = db.prepare("SELECT name, type, data FROM reg_values WHERE key = ?1 ORDER BY name").bind(1, key);
  while (rows.step()) list.push_back({rows.text(0), static_cast<std::uint32_t>(rows.integer(1)), rows.blob(2)});
  return list;
}

void setString(SqliteDb& db, Root root, const std::string& path, const std::string& name, const std::string& utf8,
               std::uint32_t type) {
  // The type is only a label here: whatever it is, the data is UTF-16 with a single terminator.
  setValue(db, ensurePath(db, root, path), {name, type, utf16Bytes(utf8)});
}

void setDword(SqliteDb& db, Root root, const std::string& path, const std::string& name, std::uint32_t value) {
  std::vector<std::uint8_t> bytes(4);
  // The four bytes are stored in the machine's own order, so on a little-endian one the value 1
  // becomes 01 00 00 00.
  std::memcpy(bytes.data(), &value, 4);
  setValue(db, ensurePath(db, root, path), {name, kRegDword, bytes});
}

std::string getString(SqliteDb& db, Root root, const std::string& path, const std::string& name) {
  const auto key = findPath(db, root, path);
  if (!key) return {};
  const auto value = getValue(db, *key, name);
  if (!value || value->type != kRegSz || value->data.size() < 2) return {};
  // The division drops an odd last byte, so 5 bytes give 2 units. Copying also avoids reading
  // 16-bit units from a byte buffer in place.
  std::u16string wide(value->data.size() / 2, u'\0');
  std::memcpy(wide.data(), value->data.data(), wide.size() * 2);
  // Cuts at the first zero, so the stored terminator does not reach the caller; data without one
  // is taken whole.
  if (auto end = wide.find(u'\0'); end != std::u16string::npos) wide.resize(end);
  return toUtf8(wide);
}

}  // namespace kr::machine::registry
