// What the product database object keeps once per process: the connection settings of
// its first complete load and the schema version of its first connect that read one.
// Written with atomic exchanges; a cached text is never changed nor freed while the
// process runs, so a reader that took its pointer may go on using it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "database/ConnectionProtocol.h"

namespace Database {

struct ConnectionSettingsCache {
  std::atomic<const std::u16string*> server{nullptr};
  std::atomic<const std::u16string*> instance{nullptr};
  std::atomic<const std::u16string*> database{nullptr};
  std::atomic<std::int32_t> multiSubnetFailover{0};
  // 1 Windows login, 0 SQL Server login.
  std::atomic<std::int32_t> windowsLogin{1};
  std::atomic<std::int32_t> preferredProtocol{ConnectionProtocolUnspecified};
  std::atomic<const std::u16string*> user{nullptr};
  // The password in its stored, protected form: the plain one is made again for each
  // object that needs it and lives no longer than that object.
  std::atomic<const std::u16string*> protectedPassword{nullptr};
  // The product database's schema version; 0 until a connect has read one.
  std::atomic<std::int32_t> databaseVersion{0};
};

ConnectionSettingsCache& SettingsCache();

// Puts a copy of text into the slot. The copy lives to the end of the process, also
// after a later store replaces it.
void StoreCachedText(std::atomic<const std::u16string*>& slot, const std::u16string& text);

// The cached text, or null.
inline const char16_t* CachedText(const std::atomic<const std::u16string*>& slot) {
  const std::u16string* text = slot.load();
  return text ? text->c_str() : nullptr;
}

}  // namespace Database
