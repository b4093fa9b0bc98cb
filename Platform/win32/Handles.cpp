#include "win32/Handles.h"

#include <mutex>
#include <unordered_map>

namespace kr::win32 {

namespace {

struct HandleTable {
  std::mutex mutex;
  std::unordered_map<ULONG_PTR, std::shared_ptr<KernelObject>> objects;
  // Handle values are multiples of four, as Windows hands them out.
  ULONG_PTR next = 0x100;
};

HandleTable& table() {
  static HandleTable handles;
  return handles;
}

}  // namespace

KernelObject::~KernelObject() = default;

HANDLE insertHandle(std::shared_ptr<KernelObject> object) {
  auto& handles = table();
  std::lock_guard lock(handles.mutex);
  const ULONG_PTR value = handles.next;
  handles.next += 4;
  handles.objects.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> findHandle(HANDLE handle) {
  auto& handles = table();
  std::lock_guard lock(handles.mutex);
  const auto found = handles.objects.find(reinterpret_cast<ULONG_PTR>(handle));
  return found == handles.objects.end() ? nullptr : found->second;
}

std::size_t openHandleCount() {
  auto& handles = table();
  std::lock_guard lock(handles.mutex);
  return handles.objects.size();
}

}  // namespace kr::win32

extern "C" BOOL WINAPI CloseHandle(HANDLE object) {
  std::shared_ptr<kr::win32::KernelObject> closed;
  {
    auto& handles = kr::win32::table();
    std::lock_guard lock(handles.mutex);
    const auto found = handles.objects.find(reinterpret_cast<ULONG_PTR>(object));
    if (found == handles.objects.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    closed = std::move(found->second);
    handles.objects.erase(found);
  }
  return TRUE;
}
