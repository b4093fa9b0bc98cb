#include "database/ConnectionSettingsCache.h"

#include <deque>
#include <mutex>

namespace Database {

namespace {

// Every text ever cached, at a stable address until the library unloads.
struct CachedTexts {
  std::mutex mutex;
  std::deque<std::u16string> texts;
};

CachedTexts& Texts() {
  static CachedTexts texts;
  return texts;
}

}  // namespace

ConnectionSettingsCache& SettingsCache() {
  static ConnectionSettingsCache cache;
  return cache;
}

void StoreCachedText(std::atomic<const std::u16string*>& slot, const std::u16string& text) {
  auto& store = Texts();
  std::lock_guard lock(store.mutex);
  slot.exchange(&store.texts.emplace_back(text));
}

}  // namespace Database
