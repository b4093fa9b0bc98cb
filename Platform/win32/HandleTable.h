// A table of open handles, each standing for one shared object until it is closed. Handle
// values are multiples of four, as Windows hands them out.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "win32/Types.h"

namespace kr::win32 {

template <class Handle, class Object>
class HandleTable {
 public:
  explicit HandleTable(ULONG_PTR firstValue) : next_(firstValue) {}

  Handle insert(std::shared_ptr<Object> object) {
    std::lock_guard lock(mutex_);
    const ULONG_PTR value = next_;
    next_ += 4;
    objects_.emplace(value, std::move(object));
    return reinterpret_cast<Handle>(value);
  }

  // The object behind a handle, or null when the handle is not open.
  std::shared_ptr<Object> find(Handle handle) const {
    std::lock_guard lock(mutex_);
    const auto found = objects_.find(reinterpret_cast<ULONG_PTR>(handle));
    return found == objects_.end() ? nullptr : found->second;
  }

  // Closes a handle and hands back its object, or null when the handle is not open; the
  // caller lets the object go outside the table's lock.
  std::shared_ptr<Object> remove(Handle handle) {
    std::lock_guard lock(mutex_);
    const auto found = objects_.find(reinterpret_cast<ULONG_PTR>(handle));
    if (found == objects_.end()) return nullptr;
    auto object = std::move(found->second);
    objects_.erase(found);
    return object;
  }

  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return objects_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<ULONG_PTR, std::shared_ptr<Object>> objects_;
  ULONG_PTR next_;
};

}  // namespace kr::win32
