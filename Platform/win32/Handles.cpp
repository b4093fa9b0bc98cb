/*
 * Keeps the process's kernel handles in one HandleTable, created on first use, which insertion,
 * lookup, counting and CloseHandle share.
 */
#include "win32/Handles.h"

#include "win32/HandleTable.h"

namespace kr::win32 {

namespace {

using KernelHandleTable = HandleTable<HANDLE, KernelObject>;

KernelHandleTable& table() {
  static KernelHandleTable handles(0x100);
  return handles;
}

}  // namespace

KernelObject::~KernelObject() = default;

HANDLE insertHandle(std::shared_ptr<KernelObject> object) { return table().insert(std::move(object)); }

std::shared_ptr<KernelObject> findHandle(HANDLE handle) { return table().find(handle); }

std::size_t openHandleCount() { return table().size(); }

}  // namespace kr::win32

extern "C" BOOL WINAPI CloseHandle(HANDLE object) {
  // The table's reference is dropped here, after remove has unlocked, so an object's destructor
  // may use the table itself.
  if (!kr::win32::table().remove(object)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
